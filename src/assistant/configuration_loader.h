// Loads the item configuration from a URL or a file into the process-wide model.
#pragma once

#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::Assistant {

// source: an http or https URL (prefix compared without case), else a file path.
// 0 loaded from the source, 1 loaded from the local cached copy (feature switch 1000),
// a negative HRESULT on failure (E_FAIL when the document does not parse).
HRESULT LoadConfiguration(std::u16string_view source);

}  // namespace Quarvel::Assistant
