// norvale-config: the bank's side of the item configuration.
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"

namespace {

// One usage text serves the missing-command, help and unknown-command cases.
constexpr const char* kUsage =
    "usage: norvale-config COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  keygen --out PREFIX                     make the configuration key pair\n"
    "  wrap --public-key PREFIX.pub IN         plain document -> protected text\n"
    "  unwrap --key PREFIX.key IN              protected text -> plain document\n"
    "  lint [--key PREFIX.key] IN [--json]     list what the assistant reads from IN\n"
    "\n"
    "IN may be \"-\" for standard input. \"norvale-config COMMAND --help\" describes a command.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace Quarvel::ConfigTool;
    // With no command the status is 2 and the usage goes to standard error.
    if (argc < 2) return Fail(kExitUsage, std::string("no command given\n") + kUsage);
    const std::string command = argv[1];
    // args holds only what follows the command name, so each Run function parses its own options
    // and "norvale-config lint --help" reaches RunLint.
    const std::vector<std::string> args(argv + 2, argv + argc);
    // The bare word "help" is accepted only here, not as an option of a command.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return kExitOk;
    }
    if (command == "keygen") return RunKeygen(args);
    if (command == "wrap") return RunWrap(args);
    if (command == "unwrap") return RunUnwrap(args);
    if (command == "lint") return RunLint(args);
    // Any other word is an unknown command, and so is an option placed before the command.
    return Fail(kExitUsage, "unknown command \"" + command + "\"\n" + kUsage);
}
