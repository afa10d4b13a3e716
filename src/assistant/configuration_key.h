// The configuration private key is an installation setting: a PKCS#1 RSAPrivateKey DER file,
// by default "norvale-config.key" beside the program file. It is never compiled in.
#pragma once

#include <string>
#include <string_view>

namespace Quarvel::Assistant {

inline constexpr std::u16string_view kConfigurationKeyFileName = u"norvale-config.key";

// Set at start-up from the installation settings; an empty path restores the default.
void SetConfigurationKeyFile(std::u16string_view path);
// The set path, else the default beside the program file (empty when that is unknown).
std::u16string GetConfigurationKeyFile();

}  // namespace Quarvel::Assistant
