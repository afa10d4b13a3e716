/*
 * Runs the unwrap command: it requires --key and one input, reads the private key DER and the
 * protected text, and writes the plain document from UnwrapConfigurationWithKey to standard output
 * unchanged. Failures go to standard error with status 1; usage mistakes get status 2.
 */
#include <iostream>

#include "assistant/configuration_unwrap.h"
#include "command_line.h"
#include "commands.h"
#include "key_files.h"
#include "tool_io.h"

namespace Quarvel::ConfigTool {

namespace {
constexpr const char* kUsage =
    "usage: norvale-config unwrap --key PREFIX.key IN\n"
    "\n"
    "Writes the plain document of the protected configuration IN (\"-\": standard input)\n"
    "to standard output, exactly as the assistant unwraps it. Exit status 1 and the reason\n"
    "when it does not unwrap.\n";
}  // namespace

int RunUnwrap(const std::vector<std::string>& args) {
    const auto parsed = ParseArguments(args, {{"--key", true}});
    if (parsed.help) {
        std::cout << kUsage;
        return kExitOk;
    }
    if (!parsed.error.empty()) return Fail(kExitUsage, parsed.error + "\n" + kUsage);
    const auto keyPath = parsed.Value("--key");
    // The key and exactly one input are both required; two inputs, or none, give a usage error.
    if (!keyPath || parsed.positional.size() != 1) {
        return Fail(kExitUsage, std::string("unwrap takes --key FILE and one input\n") + kUsage);
    }
    std::string error;
    Assistant::OpenSSL::CleansedBuffer der;
    // The key is read before the input, so a bad key path fails before standard input is consumed.
    if (!ReadPrivateKeyFile(*keyPath, der, error)) return Fail(kExitFailure, error);
    std::string text;
    if (!ReadInput(parsed.positional[0], text, error)) return Fail(kExitFailure, error);
    std::string plain;
    // Unlike lint, the input is not tested for plain markup; every input is treated as protected
    // text.
    const auto failure = Assistant::UnwrapConfigurationWithKey(text, der.View(), plain);
    if (failure != Assistant::UnwrapFailure::None) {
        return Fail(kExitFailure,
                    "does not unwrap: " + std::string(Assistant::DescribeUnwrapFailure(failure)));
    }
    // The plain document is written byte for byte, with no line end added.
    if (!WriteOutput(plain)) return Fail(kExitFailure, "cannot write standard output");
    return kExitOk;
}

}  // namespace Quarvel::ConfigTool
