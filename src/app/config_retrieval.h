// "get_config": the bank's item configuration from the public server, else the intranet
// server, and every item told to the page through "setItemInfo".
#pragma once

#include "ui/bs_dialog.h"
#include "ui/variant.h"

namespace Quarvel {

UI::Variant RetrieveConfiguration(UI::IBSDialog* dialog);

}  // namespace Quarvel
