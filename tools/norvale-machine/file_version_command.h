// norvale-machine file version / file mkpe: the version resources of the image's files.
#pragma once

#include "tool_support.h"

namespace Quarvel::MachineTool {

// args start with "version" or "mkpe".
int RunFileVersion(const Args& args);

}  // namespace Quarvel::MachineTool
