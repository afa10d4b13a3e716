// Runs norvale-config as a child process with the given standard input and collects its
// exit status and output.
#pragma once

#include <string>
#include <vector>

namespace Quarvel::TestSupport {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolRun RunConfigTool(const std::vector<std::string>& args, const std::string& input = "");

}  // namespace Quarvel::TestSupport
