// Puts the bridge script first in a page's head, so that window.external exists before any
// script of the page runs.
#pragma once

#include <string>
#include <string_view>

namespace Quarvel::UI {

// The page with `<script>script</script>` right after its <head> tag; after the <html> tag when
// it has no head, and at the very start when it has neither.
std::string InjectScript(std::string_view html, std::string_view script);

}  // namespace Quarvel::UI
