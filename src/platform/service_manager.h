// The service control manager of the machine, with the Win32 calls' shapes: handles that
// CloseServiceHandle closes, FALSE or null with the last error set on failure. A service is
// the key HKLM\SYSTEM\CurrentControlSet\Services\<name> with its Start value (2 automatic,
// 3 on demand, 4 disabled); its run state is kept beside it in the image database.
#pragma once

#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::Platform {

struct ServiceHandleObject;
using SC_HANDLE = ServiceHandleObject*;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};

struct SERVICE_STATUS_PROCESS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
    DWORD dwProcessId;
    DWORD dwServiceFlags;
};
static_assert(sizeof(SERVICE_STATUS_PROCESS) == 36);

enum SC_STATUS_TYPE { SC_STATUS_PROCESS_INFO = 0 };

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;

inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;

inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;
inline constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;

inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

inline constexpr DWORD ERROR_INVALID_LEVEL = 124;
inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;

// Only the local machine's active database (null or empty names).
SC_HANDLE OpenSCManagerW(const char16_t* machineName, const char16_t* databaseName,
                         DWORD desiredAccess);
// ERROR_SERVICE_DOES_NOT_EXIST when there is no such service.
SC_HANDLE OpenServiceW(SC_HANDLE manager, std::u16string_view serviceName, DWORD desiredAccess);
BOOL CloseServiceHandle(SC_HANDLE handle);

// Each query of a pending service is a moment of its progress (see ServiceRunState).
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// ERROR_INSUFFICIENT_BUFFER (with *bytesNeeded) below 36 bytes.
BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, BYTE* buffer,
                          DWORD bufferSize, DWORD* bytesNeeded);
// ERROR_SERVICE_DISABLED for a disabled service, ERROR_SERVICE_ALREADY_RUNNING unless it is
// stopped, ERROR_SERVICE_CANNOT_ACCEPT_CTRL while it stops. A started service is running at
// once, or start-pending for as many queries as its start takes.
BOOL StartServiceW(SC_HANDLE service, DWORD argc, const char16_t** argv);

// The run state that the machine keeps for a service, as the machine tool sets and shows it.
// A pending state ends after pendingQueries status queries (each one advances the check
// point); a negative count never ends. startQueries is what a start takes: 0 running at once,
// n start-pending for n queries, negative a start that never finishes.
struct ServiceRunState {
    DWORD state = SERVICE_STOPPED;
    DWORD checkPoint = 0;
    DWORD waitHint = 0;
    int pendingQueries = 0;
    int startQueries = 0;

    bool operator==(const ServiceRunState&) const = default;
};

// The state without a query's progress; a service without a stored state is running when it
// starts automatically and stopped otherwise. Win32 codes.
DWORD LoadServiceRunState(std::u16string_view name, ServiceRunState* state);
DWORD StoreServiceRunState(std::u16string_view name, const ServiceRunState& state);

// Owns a service or manager handle.
class UniqueServiceHandle {
  public:
    UniqueServiceHandle() = default;
    explicit UniqueServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    UniqueServiceHandle(UniqueServiceHandle&& other) noexcept : handle_(other.handle_) {
        other.handle_ = nullptr;
    }
    UniqueServiceHandle& operator=(UniqueServiceHandle&& other) noexcept {
        if (this != &other) {
            Reset(other.handle_);
            other.handle_ = nullptr;
        }
        return *this;
    }
    UniqueServiceHandle(const UniqueServiceHandle&) = delete;
    UniqueServiceHandle& operator=(const UniqueServiceHandle&) = delete;
    ~UniqueServiceHandle() { Reset(); }

    SC_HANDLE Get() const { return handle_; }
    void Reset(SC_HANDLE handle = nullptr) {
        if (handle_) CloseServiceHandle(handle_);
        handle_ = handle;
    }

  private:
    SC_HANDLE handle_ = nullptr;
};

}  // namespace Quarvel::Platform
