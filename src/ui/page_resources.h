// How the page's files are named as resources, as the res: protocol addresses them: the page
// itself (index.html) is RT_HTML 129; a file in a folder is a resource of the type named after
// the folder with the rest of its path as name (css/css.css is CSS / CSS.CSS); any other file
// at the top is an RT_HTML resource named after it.
#pragma once

#include <string>
#include <string_view>

#include "ui/resource_blob.h"
#include "ui/resource_module.h"
#include "ui/resource_table.h"

namespace Quarvel::UI {

inline constexpr WORD kPageResourceId = 129;

// The resource for the page file at `relativePath` ("css/css.css") with its bytes.
PackedResource PageFileResource(std::string_view relativePath, std::string bytes);

// The page and its files from `module`, for the loopback transport: the page under "129", every
// other file under "folder/file", all found without regard to case.
ResourceTable PageResources(const ResourceModule& module);

}  // namespace Quarvel::UI
