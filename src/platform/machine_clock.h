// The machine's clock as the Windows calls give it: GetTickCount and Sleep. Tests that wait
// for a service may put a clock of their own in its place, so that waits take no real time.
#pragma once

#include "common/win32_types.h"

namespace Quarvel::Platform {

class MachineClock {
  public:
    virtual ~MachineClock() = default;
    // Milliseconds since an arbitrary start; wraps as GetTickCount does.
    virtual DWORD TickCount() = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
};

// The clock in use until SetMachineClock replaces it; null restores the real one. The caller
// keeps the clock it sets alive while it is set.
void SetMachineClock(MachineClock* clock);

DWORD GetTickCount();
void Sleep(DWORD milliseconds);

}  // namespace Quarvel::Platform
