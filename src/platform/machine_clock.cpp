/*
 * Routes GetTickCount and Sleep through one replaceable MachineClock; RealClock, built on
 * steady_clock and sleep_for, is in use until SetMachineClock installs another.
 */
#include "platform/machine_clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Quarvel::Platform {

namespace {

class RealClock : public MachineClock {
  public:
    DWORD TickCount() override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        // Truncating the millisecond count to 32 bits makes the value wrap after 2^32 ms, about
        // 49.7 days.
        return static_cast<DWORD>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
    void Sleep(DWORD milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

RealClock g_realClock;
// Atomic so that a test can swap the clock while other threads read it.
std::atomic<MachineClock*> g_clock{&g_realClock};

}  // namespace

void SetMachineClock(MachineClock* clock) {
    g_clock = clock ? clock : &g_realClock;
}

DWORD GetTickCount() {
    return g_clock.load()->TickCount();
}

void Sleep(DWORD milliseconds) {
    g_clock.load()->Sleep(milliseconds);
}

}  // namespace Quarvel::Platform
