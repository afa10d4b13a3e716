// Writes a small PE file whose only content is a version resource: the stand-in for the DLLs
// and programs of the machine image (kernel32.dll, a bank control) that carry a version.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/version_info.h"

namespace Quarvel::System {

enum class PeMachine { I386, Amd64 };

struct PeVersionContent {
    FourPartVersion fileVersion{};
    FourPartVersion productVersion{};
    PeMachine machine = PeMachine::I386;
    // The StringFileInfo texts (CompanyName, FileDescription …), language 0409, Unicode.
    std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// The bytes of a PE32 (I386) or PE32+ (Amd64) DLL with one resource section holding the
// VS_VERSIONINFO of content.
std::string BuildVersionedPe(const PeVersionContent& content);

// "A.B.C.D" with one to four decimal parts of at most 65535 each; missing parts are 0.
bool ParseFourPartVersion(std::string_view text, FourPartVersion* version);
std::string FormatFourPartVersion(const FourPartVersion& version);

}  // namespace Quarvel::System
