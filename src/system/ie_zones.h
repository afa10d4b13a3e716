// Internet Explorer's URL zones: the zone of a URL, site-to-zone mappings, and the security
// level of a zone. Zones: 0 local machine, 1 intranet, 2 trusted sites, 3 Internet,
// 4 restricted sites.
#pragma once

#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::Browser::IE {

enum ZoneMappingOperation { ZoneMappingAdd = 0, ZoneMappingRemove = 1 };

// The zone Internet Explorer assigns to the URL or site pattern, -1 when it cannot be
// determined. Every call first removes the machine-wide site lists (HKLM ZoneMap "Domains"
// and "EscDomains").
int MapUrlZone(std::u16string_view url);

// Adds or removes a mapping; adding a site that another zone holds moves it. Any other
// operation value: false.
bool SetUrlZone(std::u16string_view site, int zone, int operation);

// Level indexes 0-5: custom, low, medium-low, medium, medium-high, high. Zones outside 0-4
// are taken as 3. E_POINTER when both outputs are null.
HRESULT GetZoneLevel(int zone, int* current, int* recommended);
// Index 0-5 sets the level; any other keeps the current one. Either way the zone's policies
// are reset to its level's template.
HRESULT SetZoneLevel(int zone, int index);

}  // namespace Quarvel::Browser::IE
