/*
 * Resets the current machine, builds a fresh image from the options in the default machine
 * directory, then reseeds the environment from it; a failed build throws.
 */
#include "support/fresh_image.h"

#include <stdexcept>

#include "platform/environment.h"

namespace Quarvel::TestSupport {

void UseFreshImage(const Platform::ImageOptions& options) {
    Platform::ResetCurrentMachine();
    if (Platform::MachineImage::Create(Platform::DefaultMachineDirectory(), options, true) !=
        S_OK) {
        throw std::runtime_error("cannot create the machine image");
    }
    Platform::ReseedEnvironment();
}

}  // namespace Quarvel::TestSupport
