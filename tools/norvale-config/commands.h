// The commands of `norvale-config`; each takes the arguments behind its name and returns
// the exit code.
#pragma once

#include <string>
#include <vector>

namespace Quarvel::ConfigTool {

int RunKeygen(const std::vector<std::string>& args);
int RunWrap(const std::vector<std::string>& args);
int RunUnwrap(const std::vector<std::string>& args);
int RunLint(const std::vector<std::string>& args);

}  // namespace Quarvel::ConfigTool
