// ServiceControl against the machine's service manager: opening, querying, and StartAndWait
// through every state a service can be in. The clock is the test's, so waits take no time.
#include <vector>

#include "common/last_error.h"
#include "platform/machine_clock.h"
#include "platform/registry_api.h"
#include "platform/service_manager.h"
#include "system/service_control.h"
#include "system_fixture.h"

namespace Quarvel::System::Testing {
namespace {

using namespace Platform;

// Stands in for the machine clock: TickCount reads a counter that only Sleep moves, and each Sleep
// is recorded. StartAndWait's waits therefore cost no real time, and their lengths can be compared
// with a case's expected list.
class ManualClock : public MachineClock {
  public:
    DWORD TickCount() override { return now_; }
    void Sleep(DWORD milliseconds) override {
        sleeps_.push_back(milliseconds);
        now_ += milliseconds;
    }
    const std::vector<DWORD>& Sleeps() const { return sleeps_; }

  private:
    // This is 4096 ms below the top of a DWORD, so sleeps totalling 4096 ms take TickCount round
    // to zero.
    DWORD now_ = 0xFFFFF000;  // close to the wrap, as a long-running Windows is
    std::vector<DWORD> sleeps_;
};

class ServiceControlTest : public SystemTest {
  protected:
    // clock_ is installed only after the base fixture is set up, and TearDown clears it before the
    // base tears down, so service code never reaches a destroyed clock.
    void SetUp() override {
        SystemTest::SetUp();
        SetMachineClock(&clock_);
    }
    void TearDown() override {
        SetMachineClock(nullptr);
        SystemTest::TearDown();
    }
    // Registers a service by writing its Start value under the Services key and storing the run
    // state the service manager reports. An ASSERT inside this void helper ends only the helper,
    // not the calling test.
    static void AddService(const std::u16string& name, DWORD start, const ServiceRunState& state) {
        const std::u16string key = u"SYSTEM\\CurrentControlSet\\Services\\" + name;
        ASSERT_EQ(RegWriteDword(HKEY_LOCAL_MACHINE, key, u"Start", start), ERROR_SUCCESS);
        ASSERT_EQ(StoreServiceRunState(name, state), ERROR_SUCCESS);
    }
    // Reads back the stored run state, which is how the cases see what StartAndWait left the
    // service in.
    static DWORD CurrentState(const std::u16string& name) {
        ServiceRunState state;
        EXPECT_EQ(LoadServiceRunState(name, &state), ERROR_SUCCESS);
        return state.state;
    }

    ManualClock clock_;
};

// Every state begins at check point 1, and the query counts pass through unchanged. The stuck
// cases below use -1 where their comments say the state never advances.
ServiceRunState State(DWORD state, DWORD waitHint = 0, int pendingQueries = 0,
                      int startQueries = 0) {
    ServiceRunState s;
    s.state = state;
    s.checkPoint = 1;
    s.waitHint = waitHint;
    s.pendingQueries = pendingQueries;
    s.startQueries = startQueries;
    return s;
}

TEST_F(ServiceControlTest, StartAndWaitFromEveryState) {
    struct Case {
        const char* what;
        DWORD start;
        ServiceRunState state;
        HRESULT result;
        DWORD finalState;
        std::vector<DWORD> sleeps;
    };
    // The expected sleeps fit a tenth of the wait hint held between 1000 and 10000 ms: 30000 gives
    // 3000, 2500 gives 1000, and 200000 gives 10000. The stuck cases stop after three 1000 ms
    // sleeps, once 3000 ms has passed their 2500 or 2000 ms hint.
    const Case cases[] = {
        {"running", SERVICE_AUTO_START, State(SERVICE_RUNNING), S_FALSE, SERVICE_RUNNING, {}},
        {"starting",
         SERVICE_DEMAND_START,
         State(SERVICE_START_PENDING, 2000, -1),
         S_FALSE,
         SERVICE_START_PENDING,
         {}},
        {"stopped", SERVICE_DEMAND_START, State(SERVICE_STOPPED), S_OK, SERVICE_RUNNING, {}},
        {"stopped, disabled",
         SERVICE_DISABLED,
         State(SERVICE_STOPPED),
         HResultFromWin32(1058),
         SERVICE_STOPPED,
         {}},
        // A start that takes three queries: pending after the first, running at the third.
        {"slow start",
         SERVICE_DEMAND_START,
         State(SERVICE_STOPPED, 30000, 0, 3),
         S_OK,
         SERVICE_RUNNING,
         {3000, 3000}},
        // A start that never advances gives up once the wait hint has passed.
        {"stuck start",
         SERVICE_DEMAND_START,
         State(SERVICE_STOPPED, 2500, 0, -1),
         E_FAIL,
         SERVICE_START_PENDING,
         {1000, 1000, 1000}},
        // A stop that advances is waited for, then the service starts.
        {"stopping",
         SERVICE_DEMAND_START,
         State(SERVICE_STOP_PENDING, 200000, 2),
         S_OK,
         SERVICE_RUNNING,
         {10000}},
        // A stop that never advances times out.
        {"stuck stop",
         SERVICE_DEMAND_START,
         State(SERVICE_STOP_PENDING, 2000, -1),
         static_cast<HRESULT>(0x800705B4),
         SERVICE_STOP_PENDING,
         {1000, 1000, 1000}},
    };
    for (const Case& c : cases) {
        // Each case gets its own service name, so one case's registry entry and stored state never
        // feed another.
        const std::u16string name = u"Test" + Utf8ToUtf16(c.what);
        AddService(name, c.start, c.state);
        // A clock per case keeps Sleeps to this case's waits alone.
        ManualClock clock;
        SetMachineClock(&clock);
        ServiceControl service;
        ASSERT_EQ(service.Open(name), S_OK) << c.what;
        EXPECT_EQ(service.StartAndWait(), c.result) << c.what;
        EXPECT_EQ(CurrentState(name), c.finalState) << c.what;
        EXPECT_EQ(clock.Sleeps(), c.sleeps) << c.what;
        // The local clock is destroyed at the end of the iteration, so the fixture's clock must be
        // registered again before that.
        SetMachineClock(&clock_);
    }
}

// Services shipped in a fresh image are checked through both query forms, and all four report the
// shared-process service type.
TEST_F(ServiceControlTest, QueriesTheServicesOfAFreshImage) {
    struct Case {
        const char16_t* name;
        DWORD state;
    };
    const Case cases[] = {{u"wuauserv", SERVICE_RUNNING},
                          {u"mpssvc", SERVICE_RUNNING},
                          {u"SCardSvr", SERVICE_STOPPED},
                          {u"RemoteAccess", SERVICE_STOPPED}};
    for (const Case& c : cases) {
        ServiceControl service;
        ASSERT_EQ(service.Open(c.name), S_OK) << Utf16ToUtf8(c.name);
        SERVICE_STATUS status = {};
        EXPECT_EQ(service.QueryStatus(&status), S_OK);
        EXPECT_EQ(status.dwCurrentState, c.state) << Utf16ToUtf8(c.name);
        SERVICE_STATUS_PROCESS full = {};
        EXPECT_EQ(service.QueryStatusEx(&full), S_OK);
        EXPECT_EQ(full.dwCurrentState, c.state);
        EXPECT_EQ(full.dwServiceType, SERVICE_WIN32_SHARE_PROCESS);
    }
}

// Each failure comes back as the Win32 error wrapped in an HRESULT. Querying before Open and
// querying after Close both see an invalid handle.
TEST_F(ServiceControlTest, FailuresAreTheLastWin32ErrorAsAnHresult) {
    ServiceControl service;
    SERVICE_STATUS status = {};
    EXPECT_EQ(service.QueryStatus(&status), HResultFromWin32(ERROR_INVALID_HANDLE)) << "not open";
    EXPECT_EQ(service.Open(u"NoSuchService"), HResultFromWin32(1060));
    EXPECT_EQ(service.Open(u""), HResultFromWin32(1060));
    ASSERT_EQ(service.Open(u"wuauserv"), S_OK);
    EXPECT_EQ(service.Start(0, nullptr), HResultFromWin32(1056)) << "already running";
    service.Close();
    EXPECT_EQ(service.QueryStatus(&status), HResultFromWin32(ERROR_INVALID_HANDLE));
    // Close releases the manager connection as well as the service, so this object cannot open
    // another service afterwards.
    EXPECT_EQ(service.Open(u"wuauserv"), HResultFromWin32(ERROR_INVALID_HANDLE))
        << "manager closed";
}

// Calls the Win32 functions directly with only status-query access; the start is refused and
// leaves the stored state stopped.
TEST_F(ServiceControlTest, AStartWithoutStartAccessIsRefused) {
    UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    ASSERT_NE(manager.Get(), nullptr);
    UniqueServiceHandle service(OpenServiceW(manager.Get(), u"SCardSvr", SERVICE_QUERY_STATUS));
    ASSERT_NE(service.Get(), nullptr);
    EXPECT_FALSE(StartServiceW(service.Get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CurrentState(u"SCardSvr"), SERVICE_STOPPED);
    // A SERVICE_STATUS_PROCESS is nine DWORDs, 36 bytes, so a 20-byte buffer fails and reports the
    // size it needed.
    BYTE small[20];
    DWORD needed = 0;
    EXPECT_FALSE(
        QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, small, sizeof small, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, 36u);
}

}  // namespace
}  // namespace Quarvel::System::Testing
