/*
 * Builds the program's resource table by wrapping its own resources in the page resources.
 */
#include "app/ostrel_app.h"
#include "ui/own_resources.h"
#include "ui/page_resources.h"

namespace Quarvel {

UI::ResourceTable ProgramResources() {
    return UI::PageResources(UI::OwnResources());
}

}  // namespace Quarvel
