/*
 * Checks how Win32 error codes map to HRESULTs, and the process-wide table of feature switches
 * keyed by integer id.
 */
#include <gtest/gtest.h>

#include "common/feature_switches.h"
#include "common/win32_types.h"

namespace Quarvel {
namespace {

// Zero stays zero. Any other code keeps only its low 16 bits under the Win32 facility with the
// failure bit set, so 0x12345678 becomes 0x80075678. A value that is already an HRESULT passes
// through unchanged.
TEST(Win32Codes, HResultFromWin32) {
    const struct {
        DWORD error;
        std::uint32_t hr;
    } cases[] = {
        {0, 0},
        {ERROR_ALREADY_EXISTS, 0x800700B7},
        {ERROR_HANDLE_EOF, 0x80070026},
        {ERROR_WINHTTP_CANNOT_CONNECT, 0x80072EFD},
        {0x12345678, 0x80075678},                  // only the low 16 bits survive
        {static_cast<DWORD>(E_FAIL), 0x80004005},  // already an HRESULT: unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<std::uint32_t>(HResultFromWin32(c.error)), c.hr) << c.error;
    }
}

// Switches are global, so the test sets kSwitchCachedConfiguration back to 0 at the end. An id
// that was never set reads 0, and negative ids and values are stored as given.
TEST(FeatureSwitches, UnsetReadsZeroAndSetSticks) {
    EXPECT_EQ(GetFeatureSwitch(424242), 0);
    SetFeatureSwitch(kSwitchCachedConfiguration, 1);
    SetFeatureSwitch(-7, -3);
    EXPECT_EQ(GetFeatureSwitch(kSwitchCachedConfiguration), 1);
    EXPECT_EQ(GetFeatureSwitch(-7), -3);
    SetFeatureSwitch(kSwitchCachedConfiguration, 0);
    EXPECT_EQ(GetFeatureSwitch(kSwitchCachedConfiguration), 0);
}

}  // namespace
}  // namespace Quarvel
