// Option parsing shared by the commands of the bank's tool.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quarvel::ConfigTool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct OptionRule {
    std::string name;  // with the leading "--"
    bool takesValue;
};

struct ParsedArguments {
    std::map<std::string, std::string> values;  // options with a value
    std::vector<std::string> flags;             // options without one, in order
    std::vector<std::string> positional;
    bool help = false;
    std::string error;  // set when the arguments do not parse

    bool Has(const std::string& flag) const;
    std::optional<std::string> Value(const std::string& name) const;
};

// "--name value" and "--name=value"; "--help" or "-h" anywhere asks for help; "-" alone
// is a positional argument (standard input).
ParsedArguments ParseArguments(const std::vector<std::string>& args,
                               const std::vector<OptionRule>& options);

// Prints "norvale-config: message" on standard error and returns code.
int Fail(int code, const std::string& message);

}  // namespace Quarvel::ConfigTool
