// Icons as Windows keeps them in a program: each image is an RT_ICON resource, and an
// RT_GROUP_ICON resource lists them (GRPICONDIR: like an .ico file's directory, but each entry
// names the RT_ICON id instead of a file offset). These functions split an .ico file into that
// form and put it together again, which is what LoadIconW hands back here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::UI {

struct IconImage {
    BYTE width = 0;  // 0 stands for 256
    BYTE height = 0;
    BYTE colorCount = 0;
    WORD planes = 0;
    WORD bitCount = 0;
    std::string bytes;  // the image: a BMP without file header, or a PNG
};

struct IconGroupEntry {
    BYTE width = 0;
    BYTE height = 0;
    BYTE colorCount = 0;
    WORD planes = 0;
    WORD bitCount = 0;
    DWORD size = 0;
    WORD iconId = 0;  // the RT_ICON resource holding the image
};

// The images of an .ico file; false when it is not a well-formed icon file.
bool ReadIcoFile(std::string_view file, std::vector<IconImage>& images);
std::string WriteIcoFile(const std::vector<IconImage>& images);

// The RT_GROUP_ICON data for `images`, stored as RT_ICON firstIconId, firstIconId + 1, ...
std::string WriteIconGroup(const std::vector<IconImage>& images, WORD firstIconId);
bool ReadIconGroup(std::string_view group, std::vector<IconGroupEntry>& entries);

}  // namespace Quarvel::UI
