/*
 * Turns a plain configuration document into its protected form: the code parses one --public-key
 * option and exactly one input, loads the public key, and reads the document from a file or, for
 * "-", from standard input. It then passes the document to WrapConfiguration and writes the result
 * to standard output. Argument mistakes end with kExitUsage and the usage text. Key, input,
 * encryption and output failures end with kExitFailure.
 */
#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "config_wrap.h"
#include "key_files.h"
#include "tool_io.h"

namespace Quarvel::ConfigTool {

namespace {
constexpr const char* kUsage =
    "usage: norvale-config wrap --public-key PREFIX.pub IN\n"
    "\n"
    "Writes the protected form of the plain configuration document IN (\"-\": standard\n"
    "input) to standard output: one line of Base64, without a line end.\n";
}  // namespace

int RunWrap(const std::vector<std::string>& args) {
    const auto parsed = ParseArguments(args, {{"--public-key", true}});
    if (parsed.help) {
        std::cout << kUsage;
        return kExitOk;
    }
    if (!parsed.error.empty()) return Fail(kExitUsage, parsed.error + "\n" + kUsage);
    const auto keyPath = parsed.Value("--public-key");
    if (!keyPath || parsed.positional.size() != 1) {
        return Fail(kExitUsage,
                    std::string("wrap takes --public-key FILE and one input\n") + kUsage);
    }
    std::string error;
    const auto key = LoadPublicKey(*keyPath, error);
    if (!key) return Fail(kExitFailure, error);
    std::string document;
    if (!ReadInput(parsed.positional[0], document, error)) return Fail(kExitFailure, error);
    // An empty document is refused here, before any encryption is tried.
    if (document.empty()) return Fail(kExitFailure, "the input document is empty");
    const std::string wrapped = WrapConfiguration(document, key.get());
    // WrapConfiguration reports failure with an empty string, so an empty result is never written
    // out.
    if (wrapped.empty()) return Fail(kExitFailure, "cannot encrypt the document with this key");
    if (!WriteOutput(wrapped)) return Fail(kExitFailure, "cannot write standard output");
    return kExitOk;
}

}  // namespace Quarvel::ConfigTool
