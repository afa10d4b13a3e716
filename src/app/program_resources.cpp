#include <string>

#include "app/ostrel_app.h"

namespace Quarvel {

// Generated at build time from the page's files.
void AddEmbeddedResources(UI::ResourceTable& table);

UI::ResourceTable ProgramResources() {
    UI::ResourceTable table;
    AddEmbeddedResources(table);
    // The dialog's HTML resource 129 is the page itself.
    if (const UI::Resource* page = table.Find("index.html")) {
        table.Add("129", page->bytes, "text/html; charset=utf-8");
    }
    return table;
}

}  // namespace Quarvel
