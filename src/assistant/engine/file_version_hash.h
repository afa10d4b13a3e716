// The file test shared by the file and COM kinds: the file is there, with the version and the
// digests that the entry asks for.
#pragma once

#include <string>
#include <string_view>

#include "assistant/engine/check_status.h"
#include "assistant/item_configuration.h"
#include "system/version_info.h"

namespace Quarvel::Assistant {

// A "version" attribute: an operator ("=", ">", ">=", "<", "<=", taken only when the text does
// not begin with a digit; any other character means equal), then up to four decimal numbers
// separated by "." (missing ones are 0, each taken modulo 65536).
struct VersionRequirement {
    enum class Compare { Equal, Greater, GreaterEqual, Less, LessEqual };
    Compare compare = Compare::Equal;
    DWORD high = 0;  // first × 65536 + second
    DWORD low = 0;   // third × 65536 + fourth

    static VersionRequirement Parse(std::string_view text);
    // Compared with the record's file version, high part first.
    bool IsMetBy(const System::VS_FIXEDFILEINFO& info) const;
};

// Failed when the file is missing; Outdated when its version (or a missing version resource)
// or an "md5" / "sha1" digest (hex, any case) is not the required one; else Ok.
CheckStatus CheckFileVersionHash(const Model::ConfigEntry& entry, std::u16string_view path);

// Lower-case hex of a required digest equals the file's digest; true when none is required.
bool DigestMatches(const Model::ConfigEntry& entry, const char* attribute, std::u16string_view path,
                   std::int32_t algorithm);

}  // namespace Quarvel::Assistant
