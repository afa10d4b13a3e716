/*
 * Turns a command's argument list into flags, option values, positional arguments and a help
 * request, checked against a table of allowed options. The first problem stops parsing and is left
 * in the error field along with whatever was gathered up to that point. Commands call
 * ParseArguments first, test help before error, and then read the results through Has and Value.
 * Fail gives every command the same error line on standard error and hands back the exit code.
 */
#include "command_line.h"

#include <algorithm>
#include <iostream>

namespace Quarvel::ConfigTool {

bool ParsedArguments::Has(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::optional<std::string> ParsedArguments::Value(const std::string& name) const {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

ParsedArguments ParseArguments(const std::vector<std::string>& args,
                               const std::vector<OptionRule>& options) {
    ParsedArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help is noted and parsing goes on, so a later bad option still sets error; the commands
        // test help first, so "--help" wins over a bad option.
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            continue;
        }
        // Any text not starting with a dash is positional, and so is a lone "-", because its size
        // is 1.
        if (arg.size() < 2 || arg[0] != '-') {
            parsed.positional.push_back(arg);
            continue;
        }
        // For "--out=keys" the name is "--out" and the value is "keys"; with no '=', substr(0,
        // npos) keeps the whole argument as the name.
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const OptionRule& o) { return o.name == name; });
        if (option == options.end()) {
            parsed.error = "unknown option " + name;
            return parsed;
        }
        if (!option->takesValue) {
            if (equals != std::string::npos) {
                parsed.error = name + " takes no value";
                return parsed;
            }
            parsed.flags.push_back(name);
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even when it starts with a dash, so "--key
            // --json" makes "--json" the key path.
            value = args[++i];
        } else {
            parsed.error = name + " needs a value";
            return parsed;
        }
        // Both "--key=" and "--key" followed by an empty argument end here.
        if (value.empty()) {
            parsed.error = name + " needs a value";
            return parsed;
        }
        // emplace leaves an existing entry in place and reports false, so a repeated valued option
        // is refused; a repeated flag is simply appended to flags again.
        if (!parsed.values.emplace(name, value).second) {
            parsed.error = name + " given twice";
            return parsed;
        }
    }
    return parsed;
}

int Fail(int code, const std::string& message) {
    std::cerr << "norvale-config: " << message << "\n";
    return code;
}

}  // namespace Quarvel::ConfigTool
