// Replaces the current machine image by a fresh one of a chosen release and architecture, in the
// folder that is current (a TemporaryMachine's), and takes the environment from it again.
// Include as "support/fresh_image.h".
#pragma once

#include "platform/machine_image.h"

namespace Quarvel::TestSupport {

void UseFreshImage(const Platform::ImageOptions& options);

}  // namespace Quarvel::TestSupport
