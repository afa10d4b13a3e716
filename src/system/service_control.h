// One Windows service through the service control manager of the local machine. Operations
// return S_OK or the last Win32 error as an HRESULT.
#pragma once

#include <string_view>

#include "common/win32_types.h"
#include "platform/service_manager.h"

namespace Quarvel::System {

class ServiceControl {
  public:
    // Opens the service manager with full access; a failure leaves it closed, so that Open
    // fails.
    ServiceControl();
    ~ServiceControl();
    ServiceControl(const ServiceControl&) = delete;
    ServiceControl& operator=(const ServiceControl&) = delete;

    HRESULT Open(std::u16string_view name);
    HRESULT QueryStatus(Platform::SERVICE_STATUS* status);
    HRESULT QueryStatusEx(Platform::SERVICE_STATUS_PROCESS* status);
    HRESULT Start(DWORD argc, const char16_t** argv);
    // S_OK when the service ends up running; S_FALSE when it was neither stopped nor
    // stopping; E_FAIL when it did not reach the running state; 0x800705B4 when a stop in
    // progress does not finish.
    HRESULT StartAndWait();
    void Close();

  private:
    Platform::SC_HANDLE manager_ = nullptr;
    Platform::SC_HANDLE service_ = nullptr;
};

}  // namespace Quarvel::System
