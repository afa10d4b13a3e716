// The small file helpers of the download service: whole-file read and write, replacing a
// file that may be in use, environment expansion, path joining, download paths, digests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::Network {

enum DigestAlgorithm : std::int32_t {
    kDigestMd4 = 0,
    kDigestMd5 = 1,
    kDigestSha1 = 2,
    kDigestSha256 = 3,
};

HRESULT ReadFileToString(std::u16string_view path, std::string& bytes, DWORD attributes);
// Written beside the target and moved over it, so the target is never left truncated.
HRESULT WriteStringToFile(std::u16string_view path, std::string_view bytes, DWORD attributes);
// 0: in place now; 1: in place at the next restart; negative: not put in place.
HRESULT MoveFileOver(std::u16string_view source, std::u16string_view target);
std::u16string ExpandEnvironment(std::u16string_view text);
std::u16string AppendPath(std::u16string_view base, std::u16string_view more);
// Empty for a null name.
std::u16string GetDownloadPath(const char16_t* name);
bool FileExists(std::u16string_view path);
std::string DigestString(std::string_view bytes, std::int32_t algorithm);
std::string DigestFile(std::u16string_view path, std::int32_t algorithm);

}  // namespace Quarvel::Network
