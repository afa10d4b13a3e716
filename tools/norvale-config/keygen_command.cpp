/*
 * Runs the keygen command: it parses a single --out option, prints usage on --help, and writes the
 * pair at kConfigurationKeyBits through GenerateKeyPair, naming both files on success.
 */
#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "key_files.h"

namespace Quarvel::ConfigTool {

namespace {
constexpr const char* kUsage =
    "usage: norvale-config keygen --out PREFIX\n"
    "\n"
    "Makes a 4096-bit RSA key pair for the protected configuration:\n"
    "  PREFIX.key  the private key (PKCS#1 RSAPrivateKey, DER, mode 0600); install it\n"
    "              beside the program as norvale-config.key\n"
    "  PREFIX.pub  the public key (PEM), for `norvale-config wrap`\n"
    "Existing files are never replaced.\n";
}  // namespace

int RunKeygen(const std::vector<std::string>& args) {
    const auto parsed = ParseArguments(args, {{"--out", true}});
    if (parsed.help) {
        std::cout << kUsage;
        return kExitOk;
    }
    // Parse errors exit with the usage status, and the usage text follows the message.
    if (!parsed.error.empty()) return Fail(kExitUsage, parsed.error + "\n" + kUsage);
    const auto prefix = parsed.Value("--out");
    // A positional argument, such as a prefix given without --out, is refused instead of being
    // taken as the prefix.
    if (!prefix || !parsed.positional.empty()) {
        return Fail(kExitUsage,
                    std::string("keygen takes --out PREFIX and nothing else\n") + kUsage);
    }
    std::string error;
    if (!GenerateKeyPair(*prefix, kConfigurationKeyBits, error)) return Fail(kExitFailure, error);
    // Only success goes to standard output; every failure goes through Fail to standard error.
    std::cout << "wrote " << *prefix << ".key and " << *prefix << ".pub\n";
    return kExitOk;
}

}  // namespace Quarvel::ConfigTool
