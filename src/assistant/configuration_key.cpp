/*
 * Keeps the configured key file path in a function-local static. When nothing was set, it falls
 * back to the default file name in the program's folder.
 */
#include "assistant/configuration_key.h"

#include "platform/environment.h"

namespace Quarvel::Assistant {
namespace {

// Written at start-up before any worker exists, read afterwards.
std::u16string& ConfiguredKeyFile() {
    static std::u16string path;
    return path;
}

}  // namespace

void SetConfigurationKeyFile(std::u16string_view path) {
    ConfiguredKeyFile() = path;
}

std::u16string GetConfigurationKeyFile() {
    if (!ConfiguredKeyFile().empty()) return ConfiguredKeyFile();
    std::u16string program;
    if (Platform::GetModuleFileNameW(&program) == 0) return {};
    const auto slash = program.find_last_of(u'\\');
    if (slash == std::u16string::npos) return {};
    // Keeps the folder with its trailing backslash so the file name appends directly. A module
    // path without any backslash gives no default.
    program.resize(slash + 1);
    program += kConfigurationKeyFileName;
    return program;
}

}  // namespace Quarvel::Assistant
