// Gives one entry the 64-bit view of Windows for the guard's lifetime: under WOW64, for an
// entry whose attribute "bit" is exactly "64", file-system redirection is off and the view is
// reported as 64-bit, so that registry kinds add KEY_WOW64_64KEY. Guards are not nested; they
// change the calling thread's redirection only.
#pragma once

#include "assistant/item_configuration.h"
#include "platform/registry_api.h"

namespace Quarvel::Assistant {

class Wow64ViewGuard {
  public:
    explicit Wow64ViewGuard(const Model::ConfigEntry& entry);
    // Without an entry: redirection is off whenever the process runs under WOW64.
    Wow64ViewGuard();
    ~Wow64ViewGuard();
    Wow64ViewGuard(const Wow64ViewGuard&) = delete;
    Wow64ViewGuard& operator=(const Wow64ViewGuard&) = delete;

    bool Is64BitView() const { return view64_; }
    // KEY_WOW64_64KEY under the 64-bit view, else 0.
    Platform::REGSAM ViewFlags() const { return view64_ ? Platform::KEY_WOW64_64KEY : 0; }

  private:
    void TurnOff();

    bool view64_ = false;
    bool turnedOff_ = false;
};

}  // namespace Quarvel::Assistant
