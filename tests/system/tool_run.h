// Runs norvale-machine on the current image and collects its exit code and output.
#pragma once

#include <string>
#include <vector>

namespace Quarvel::System::Testing {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolRun RunMachineTool(const std::vector<std::string>& args);

}  // namespace Quarvel::System::Testing
