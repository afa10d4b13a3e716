/*
 * Holds a service manager handle opened at construction and a single service handle set by Open.
 * Every other method works on that service handle, so Open must succeed first. StartAndWait reads
 * the current state, waits out a stop in progress, starts the service and then polls until it
 * leaves the start-pending state.
 */
#include "system/service_control.h"

#include <algorithm>
#include <string>

#include "common/last_error.h"
#include "platform/machine_clock.h"

namespace Quarvel::System {

using namespace Platform;

namespace {

HRESULT LastErrorResult() {
    return HResultFromWin32(GetLastError());
}

// A tenth of the wait hint, within one and ten seconds.
DWORD PollInterval(DWORD waitHint) {
    // A 30-second hint polls every 3 s; a 2-second hint still waits 1 s, and a 5-minute hint waits
    // only 10 s.
    return std::clamp<DWORD>(waitHint / 10, 1000, 10000);
}

}  // namespace

ServiceControl::ServiceControl()
    : manager_(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}

ServiceControl::~ServiceControl() {
    Close();
}

void ServiceControl::Close() {
    if (service_) CloseServiceHandle(service_);
    service_ = nullptr;
    if (manager_) CloseServiceHandle(manager_);
    manager_ = nullptr;
}

HRESULT ServiceControl::Open(std::u16string_view name) {
    SC_HANDLE service = OpenServiceW(manager_, name, SERVICE_ALL_ACCESS);
    if (!service) return LastErrorResult();
    // The old service handle is released only after the new one is open, so a failed Open keeps
    // the previous service.
    if (service_) CloseServiceHandle(service_);
    service_ = service;
    return S_OK;
}

HRESULT ServiceControl::QueryStatus(SERVICE_STATUS* status) {
    return QueryServiceStatus(service_, status) ? S_OK : LastErrorResult();
}

HRESULT ServiceControl::QueryStatusEx(SERVICE_STATUS_PROCESS* status) {
    DWORD needed = 0;
    return QueryServiceStatusEx(service_, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(status),
                                sizeof *status, &needed)
               ? S_OK
               : LastErrorResult();
}

HRESULT ServiceControl::Start(DWORD argc, const char16_t** argv) {
    return StartServiceW(service_, argc, argv) ? S_OK : LastErrorResult();
}

HRESULT ServiceControl::StartAndWait() {
    SERVICE_STATUS_PROCESS status = {};
    if (const HRESULT hr = QueryStatusEx(&status); Failed(hr)) return hr;
    if (status.dwCurrentState != SERVICE_STOPPED && status.dwCurrentState != SERVICE_STOP_PENDING) {
        return S_FALSE;
    }

    // A stop in progress has to finish first; it must keep advancing its check point.
    DWORD since = GetTickCount();
    DWORD checkPoint = status.dwCheckPoint;
    // The timeout restarts whenever the check point grows; if there is no progress for longer than
    // the wait hint, the stop counts as stuck.
    while (status.dwCurrentState == SERVICE_STOP_PENDING) {
        Sleep(PollInterval(status.dwWaitHint));
        if (const HRESULT hr = QueryStatusEx(&status); Failed(hr)) return hr;
        // A service that has stopped reports neither check point nor wait hint: done, not late.
        if (status.dwCurrentState != SERVICE_STOP_PENDING) break;
        if (status.dwCheckPoint > checkPoint) {
            since = GetTickCount();
            checkPoint = status.dwCheckPoint;
        } else if (GetTickCount() - since > status.dwWaitHint) {
            return HResultFromWin32(ERROR_TIMEOUT);
        }
    }

    if (const HRESULT hr = Start(0, nullptr); Failed(hr)) return hr;
    if (const HRESULT hr = QueryStatusEx(&status); Failed(hr)) return hr;

    // The start's progress is timed afresh from the first status read after StartServiceW.
    since = GetTickCount();
    checkPoint = status.dwCheckPoint;
    while (status.dwCurrentState == SERVICE_START_PENDING) {
        Sleep(PollInterval(status.dwWaitHint));
        // A failed query or a stalled check point ends the wait without an error; the final state
        // alone decides the result.
        if (Failed(QueryStatusEx(&status))) break;
        if (status.dwCheckPoint > checkPoint) {
            since = GetTickCount();
            checkPoint = status.dwCheckPoint;
        } else if (GetTickCount() - since > status.dwWaitHint) {
            break;
        }
    }
    // Any state other than running, including START_PENDING after a timeout, gives E_FAIL.
    return status.dwCurrentState == SERVICE_RUNNING ? S_OK : E_FAIL;
}

}  // namespace Quarvel::System
