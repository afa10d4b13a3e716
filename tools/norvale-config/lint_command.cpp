/*
 * Runs the lint command: it reads the optional private key and exactly one input, runs
 * LintConfiguration, and prints the result as text or, with --json, as JSON. The exit status
 * depends on whether a problem was found, not on the output form.
 */
#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "config_lint.h"
#include "key_files.h"
#include "tool_io.h"

namespace Quarvel::ConfigTool {

namespace {
constexpr const char* kUsage =
    "usage: norvale-config lint [--key PREFIX.key] IN [--json]\n"
    "\n"
    "Reads the configuration document IN (\"-\": standard input), plain or protected (a\n"
    "protected one needs the private key), and lists what the assistant reads from it: root\n"
    "attributes, check groups with their entries, data texts, items with their entries and\n"
    "the appinfo record. Exit status 1 and the reason when the assistant would refuse it.\n";
}  // namespace

int RunLint(const std::vector<std::string>& args) {
    const auto parsed = ParseArguments(args, {{"--key", true}, {"--json", false}});
    if (parsed.help) {
        std::cout << kUsage;
        return kExitOk;
    }
    if (!parsed.error.empty()) return Fail(kExitUsage, parsed.error + "\n" + kUsage);
    if (parsed.positional.size() != 1) {
        return Fail(kExitUsage, std::string("lint takes one input\n") + kUsage);
    }
    std::string error;
    Assistant::OpenSSL::CleansedBuffer der;
    // Without --key der stays empty, which LintConfiguration reads as no key given; a key file is
    // read before the document.
    if (const auto keyPath = parsed.Value("--key");
        keyPath && !ReadPrivateKeyFile(*keyPath, der, error)) {
        return Fail(kExitFailure, error);
    }
    std::string document;
    if (!ReadInput(parsed.positional[0], document, error)) return Fail(kExitFailure, error);

    const LintResult result = LintConfiguration(document, der.View());
    const bool json = parsed.Has("--json");
    // In text mode a problem goes only to standard error; with --json it is written to standard
    // output inside the JSON, and the status is still 1.
    if (!result.problem.empty() && !json) return Fail(kExitFailure, result.problem);
    if (!WriteOutput(json ? FormatLintJson(result) : FormatLintText(result))) {
        return Fail(kExitFailure, "cannot write standard output");
    }
    return result.problem.empty() ? kExitOk : kExitFailure;
}

}  // namespace Quarvel::ConfigTool
