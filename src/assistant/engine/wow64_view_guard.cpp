/*
 * Turns WOW64 file-system redirection off for a guard's lifetime and records whether that
 * succeeded, so the destructor reverts only what it changed.
 */
#include "assistant/engine/wow64_view_guard.h"

#include "system/wow64.h"

namespace Quarvel::Assistant {

Wow64ViewGuard::Wow64ViewGuard(const Model::ConfigEntry& entry) {
    if (System::IsWow64() && entry.attributes.Get("bit") == "64") {
        // view64_ is set before the attempt, so the 64-bit view is reported even if turning
        // redirection off fails.
        view64_ = true;
        TurnOff();
    }
}

Wow64ViewGuard::Wow64ViewGuard() {
    if (System::IsWow64()) TurnOff();
}

Wow64ViewGuard::~Wow64ViewGuard() {
    if (turnedOff_) System::RevertWow64Redirection();
}

void Wow64ViewGuard::TurnOff() {
    turnedOff_ = System::DisableWow64Redirection() != FALSE;
}

}  // namespace Quarvel::Assistant
