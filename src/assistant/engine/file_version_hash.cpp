/*
 * Parses a version requirement into two 32-bit halves with an operator, and tests a file against
 * its entry. The file's existence comes first, then its version resource, then the md5 and sha1
 * digests. A missing file gives Failed; any other mismatch gives Outdated. DigestMatches is shared
 * with the installer check.
 */
#include "assistant/engine/file_version_hash.h"

#include "common/text_convert.h"
#include "common/trace.h"
#include "network/file_helpers.h"
#include "system/file_version_api.h"

namespace Quarvel::Assistant {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

VersionRequirement VersionRequirement::Parse(std::string_view text) {
    VersionRequirement requirement;
    // ">=" and "<=" are tested before ">" and "<", because the shorter ones also match as
    // prefixes. "=" or any other character leaves Equal.
    if (!text.empty() && !IsDigit(text[0])) {
        if (text.starts_with(">=")) {
            requirement.compare = Compare::GreaterEqual;
        } else if (text.starts_with(">")) {
            requirement.compare = Compare::Greater;
        } else if (text.starts_with("<=")) {
            requirement.compare = Compare::LessEqual;
        } else if (text.starts_with("<")) {
            requirement.compare = Compare::Less;
        }
    }
    std::size_t i = 0;
    while (i < text.size() && !IsDigit(text[i])) ++i;
    DWORD parts[4] = {};
    for (std::size_t part = 0; part < 4 && i < text.size(); ++part) {
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            // The remainder is taken at each step. Example: "70000" builds 7, 70, 700, 7000, then
            // 70000 % 65536 = 4464.
            parts[part] = (parts[part] * 10 + static_cast<DWORD>(text[i] - '0')) % 65536;
        }
        // Any character other than "." ends the parse. "1.2-beta" gives 1.2.0.0.
        if (i >= text.size() || text[i] != '.') break;
        ++i;
    }
    requirement.high = (parts[0] << 16) | parts[1];
    requirement.low = (parts[2] << 16) | parts[3];
    return requirement;
}

bool VersionRequirement::IsMetBy(const System::VS_FIXEDFILEINFO& info) const {
    // <0 when the file's version is below the required one, 0 when equal, >0 above.
    const int order = info.dwFileVersionMS != high  ? (info.dwFileVersionMS < high ? -1 : 1)
                      : info.dwFileVersionLS != low ? (info.dwFileVersionLS < low ? -1 : 1)
                                                    : 0;
    // The operator reads as "file op required". Example: ">=2.0" is met by a file of 2.0 or 3.1
    // but not by one of 1.9.
    switch (compare) {
        case Compare::Equal:
            return order == 0;
        case Compare::Greater:
            return order > 0;
        case Compare::GreaterEqual:
            return order >= 0;
        case Compare::Less:
            return order < 0;
        case Compare::LessEqual:
            return order <= 0;
    }
    return false;
}

bool DigestMatches(const Model::ConfigEntry& entry, const char* attribute, std::u16string_view path,
                   std::int32_t algorithm) {
    const std::string& required = entry.attributes.Get(attribute);
    // An empty attribute asks for no digest. Only the required text is lowered before the
    // comparison.
    return required.empty() || AsciiLower(required) == Network::DigestFile(path, algorithm);
}

CheckStatus CheckFileVersionHash(const Model::ConfigEntry& entry, std::u16string_view path) {
    Trace(u"CheckFileVersionHash szFile  ");
    const bool exists = Network::FileExists(path);
    Trace(u"File %s exists %d ", path, exists ? 1 : 0);
    // A missing file gives Failed before any attribute is read, unlike the Outdated results below.
    if (!exists) return CheckStatus::Failed;
    const std::string& version = entry.attributes.Get("version");
    if (!version.empty()) {
        System::VS_FIXEDFILEINFO info{};
        // A file without a readable version resource gives Outdated, the same as a wrong version.
        if (!System::GetFileVersion(path, &info) ||
            !VersionRequirement::Parse(version).IsMetBy(info)) {
            return CheckStatus::Outdated;
        }
    }
    // md5 is tested first. Because of the short-circuit, the sha1 digest is not computed when md5
    // already differs.
    if (!DigestMatches(entry, "md5", path, Network::kDigestMd5) ||
        !DigestMatches(entry, "sha1", path, Network::kDigestSha1)) {
        return CheckStatus::Outdated;
    }
    return CheckStatus::Ok;
}

}  // namespace Quarvel::Assistant
