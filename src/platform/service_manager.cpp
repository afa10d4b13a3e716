/*
 * Emulates the Win32 service control manager over the machine image. A service exists when its key
 * under SYSTEM\CurrentControlSet\Services has a Start value, and its run state is a row of the
 * service_state table in the image database. OpenSCManagerW and OpenServiceW return heap objects
 * registered in a mutex-guarded set; every later call checks that set, and CloseServiceHandle
 * removes the object and frees it. Status queries and StartServiceW go through WithService, which
 * checks access, reads the registry configuration, then reads, changes and writes the row in one
 * write transaction. Each query of a pending service advances its progress, so a query can change
 * stored state.
 */
#include "platform/service_manager.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/image_database.h"
#include "platform/machine_image.h"
#include "platform/registry_api.h"

namespace Quarvel::Platform {

// manager marks a handle from OpenSCManagerW, whose name stays empty. access is the desiredAccess
// given at open time, and each call's needed rights are tested against it.
struct ServiceHandleObject {
    bool manager = false;
    DWORD access = 0;
    std::u16string name;
};

namespace {

constexpr std::u16string_view kServicesKey = u"SYSTEM\\CurrentControlSet\\Services\\";

// Every handle that is open now. A pointer missing from the set counts as invalid, so closed or
// foreign handles are rejected without being dereferenced.
std::mutex g_handlesMutex;
std::unordered_set<SC_HANDLE> g_handles;

SC_HANDLE NewHandle(ServiceHandleObject object) {
    auto* handle = new ServiceHandleObject(std::move(object));
    std::lock_guard lock(g_handlesMutex);
    g_handles.insert(handle);
    return handle;
}

// A copy of what an open handle stands for; false for a handle that is not open.
bool Lookup(SC_HANDLE handle, ServiceHandleObject* out) {
    std::lock_guard lock(g_handlesMutex);
    // The object is copied under the lock, so the caller can keep using the copy even if another
    // thread closes the handle right afterward.
    if (!handle || !g_handles.count(handle)) return false;
    *out = *handle;
    return true;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The configuration Windows keeps in the service's key.
struct ServiceConfig {
    DWORD startType = SERVICE_DEMAND_START;
    // Kept when the key has no Type value; startType is always overwritten, because a missing
    // Start means no service.
    DWORD serviceType = SERVICE_WIN32_OWN_PROCESS;
};

// A name containing a backslash would reach into a subkey, so it is refused like an unknown name:
// "wuauserv\\Parameters" gives ERROR_SERVICE_DOES_NOT_EXIST. A Start read that reports
// ERROR_FILE_NOT_FOUND also means no such service; any other read failure is passed through as is.
DWORD LoadConfig(std::u16string_view name, ServiceConfig* config) {
    if (name.empty() || name.find(u'\\') != std::u16string_view::npos) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    const std::u16string key = std::u16string(kServicesKey) + std::u16string(name);
    const LONG rc = RegReadDword(HKEY_LOCAL_MACHINE, key, u"Start", &config->startType);
    if (rc == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return ERROR_SERVICE_DOES_NOT_EXIST;
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    DWORD type = 0;
    if (RegReadDword(HKEY_LOCAL_MACHINE, key, u"Type", &type) == ERROR_SUCCESS) {
        config->serviceType = type;
    }
    return ERROR_SUCCESS;
}

// The table is created lazily before each read or write. That makes even a read a write, which is
// why every caller opens a write transaction.
bool EnsureTable(sqlite3* db) {
    return ExecSql(db,
                   "CREATE TABLE IF NOT EXISTS service_state("
                   "name TEXT PRIMARY KEY, state INTEGER NOT NULL, check_point INTEGER NOT NULL, "
                   "wait_hint INTEGER NOT NULL, pending_queries INTEGER NOT NULL, "
                   "start_queries INTEGER NOT NULL)") == SQLITE_OK;
}

// ASCII-lowercased, so "WUAUSERV" and "wuauserv" share one row, just as they name one registry
// key.
std::string RowKey(std::u16string_view name) {
    return Utf16ToUtf8(AsciiLower(name));
}

// Inside the caller's transaction.
bool ReadRow(sqlite3* db, std::u16string_view name, const ServiceConfig& config,
             ServiceRunState* state) {
    if (!EnsureTable(db)) return false;
    Statement st(db,
                 "SELECT state, check_point, wait_hint, pending_queries, start_queries "
                 "FROM service_state WHERE name = ?1");
    st.Bind(1, RowKey(name));
    const int rc = st.Step();
    // With no stored row, only the start type decides: automatic means running and anything else
    // means stopped, with all counters zero.
    if (rc == SQLITE_DONE) {
        *state = {};
        state->state = config.startType == SERVICE_AUTO_START ? SERVICE_RUNNING : SERVICE_STOPPED;
        return true;
    }
    if (rc != SQLITE_ROW) return false;
    state->state = static_cast<DWORD>(st.Int(0));
    state->checkPoint = static_cast<DWORD>(st.Int(1));
    state->waitHint = static_cast<DWORD>(st.Int(2));
    state->pendingQueries = static_cast<int>(st.Int(3));
    state->startQueries = static_cast<int>(st.Int(4));
    return true;
}

bool WriteRow(sqlite3* db, std::u16string_view name, const ServiceRunState& state) {
    if (!EnsureTable(db)) return false;
    Statement st(db,
                 "INSERT OR REPLACE INTO service_state(name, state, check_point, wait_hint, "
                 "pending_queries, start_queries) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    st.Bind(1, RowKey(name))
        .Bind(2, state.state)
        .Bind(3, state.checkPoint)
        .Bind(4, state.waitHint)
        .Bind(5, state.pendingQueries)
        .Bind(6, state.startQueries);
    return st.Step() == SQLITE_DONE;
}

bool IsPending(DWORD state) {
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
}

// One moment of a pending service's progress.
void Advance(ServiceRunState* s) {
    if (!IsPending(s->state) || s->pendingQueries < 0) return;
    // A count of 0 also lands here, so a pending state stored with 0 settles on its next query.
    if (s->pendingQueries <= 1) {
        s->state = s->state == SERVICE_START_PENDING ? SERVICE_RUNNING : SERVICE_STOPPED;
        s->checkPoint = 0;
        s->pendingQueries = 0;
        return;
    }
    --s->pendingQueries;
    ++s->checkPoint;
}

// Runs body on the stored state of an open service handle with the access it needs, in one
// write transaction; body returns a Win32 code.
template <typename Body>
BOOL WithService(SC_HANDLE handle, DWORD needed, Body body) {
    ServiceHandleObject object;
    if (!Lookup(handle, &object) || object.manager) return Fail(ERROR_INVALID_HANDLE);
    if ((object.access & needed) != needed) return Fail(ERROR_ACCESS_DENIED);
    // The registry takes the database itself, so the configuration is read first.
    ServiceConfig config;
    // The configuration is reloaded on every call, so a service deleted after OpenServiceW fails
    // here with ERROR_SERVICE_DOES_NOT_EXIST.
    if (const DWORD rc = LoadConfig(object.name, &config); rc != ERROR_SUCCESS) return Fail(rc);
    MachineImage* image = TryCurrentMachine();
    if (!image) return Fail(ERROR_CANTOPEN);
    ImageTransaction tx(image->Database(), ImageTransaction::Kind::Write);
    ServiceRunState state;
    if (!tx.Begun() || !ReadRow(image->Database(), object.name, config, &state)) {
        return Fail(ERROR_CANTREAD);
    }
    const ServiceRunState before = state;
    // body only changes the local copy, so a body that fails leaves nothing stored.
    if (const DWORD rc = body(config, &state); rc != ERROR_SUCCESS) return Fail(rc);
    // When the state did not change, as when querying a settled service, no row is written and
    // nothing is committed.
    if (state != before &&
        (!WriteRow(image->Database(), object.name, state) || tx.Commit() != SQLITE_OK)) {
        return Fail(ERROR_CANTWRITE);
    }
    return TRUE;
}

// Only a running service reports that it accepts stop. The check point and wait hint are shown
// only while pending. The process id and flags stay zero.
SERVICE_STATUS_PROCESS StatusOf(const ServiceConfig& config, const ServiceRunState& state) {
    SERVICE_STATUS_PROCESS status = {};
    status.dwServiceType = config.serviceType;
    status.dwCurrentState = state.state;
    status.dwControlsAccepted = state.state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwCheckPoint = IsPending(state.state) ? state.checkPoint : 0;
    status.dwWaitHint = IsPending(state.state) ? state.waitHint : 0;
    return status;
}

// Advance runs before the status is built. After a start with startQueries 2, the first query
// reports START_PENDING with check point 2 and the second reports RUNNING.
BOOL QueryInto(SC_HANDLE service, SERVICE_STATUS_PROCESS* status) {
    return WithService(service, SERVICE_QUERY_STATUS,
                       [&](const ServiceConfig& config, ServiceRunState* state) {
                           Advance(state);
                           *status = StatusOf(config, *state);
                           return ERROR_SUCCESS;
                       });
}

}  // namespace

// A non-empty machine name is treated as an unreachable remote machine. The database name may only
// be "ServicesActive", in any case. An image must exist when the manager is opened.
SC_HANDLE OpenSCManagerW(const char16_t* machineName, const char16_t* databaseName,
                         DWORD desiredAccess) {
    if (machineName && *machineName) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    if (databaseName && *databaseName && !EqualsNoCase(databaseName, u"ServicesActive")) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (!TryCurrentMachine()) {
        SetLastError(ERROR_CANTOPEN);
        return nullptr;
    }
    return NewHandle({true, desiredAccess, {}});
}

// Existence is checked when the service is opened, and the name is kept as the caller wrote it.
// The row key lowercases it later.
SC_HANDLE OpenServiceW(SC_HANDLE manager, std::u16string_view serviceName, DWORD desiredAccess) {
    ServiceHandleObject object;
    if (!Lookup(manager, &object) || !object.manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if ((object.access & SC_MANAGER_CONNECT) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    ServiceConfig config;
    if (const DWORD rc = LoadConfig(serviceName, &config); rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return nullptr;
    }
    return NewHandle({false, desiredAccess, std::u16string(serviceName)});
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    {
        std::lock_guard lock(g_handlesMutex);
        // The handle is erased under the lock before it is deleted, so a concurrent Lookup either
        // copies it first or rejects it. A second close fails with ERROR_INVALID_HANDLE.
        if (!handle || g_handles.erase(handle) == 0) return Fail(ERROR_INVALID_HANDLE);
    }
    delete handle;
    return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    if (!status) return Fail(ERROR_INVALID_PARAMETER);
    SERVICE_STATUS_PROCESS full;
    if (!QueryInto(service, &full)) return FALSE;
    // SERVICE_STATUS matches the first seven DWORDs of SERVICE_STATUS_PROCESS, so copying 28 bytes
    // takes just that prefix.
    std::memcpy(status, &full, sizeof *status);
    return TRUE;
}

BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, BYTE* buffer,
                          DWORD bufferSize, DWORD* bytesNeeded) {
    if (infoLevel != SC_STATUS_PROCESS_INFO) return Fail(ERROR_INVALID_LEVEL);
    if (!bytesNeeded) return Fail(ERROR_INVALID_PARAMETER);
    // The buffer is checked before the handle, so a too-small buffer reports 36 needed bytes even
    // when the handle is bad.
    if (!buffer || bufferSize < sizeof(SERVICE_STATUS_PROCESS)) {
        *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    SERVICE_STATUS_PROCESS full;
    if (!QueryInto(service, &full)) return FALSE;
    std::memcpy(buffer, &full, sizeof full);
    *bytesNeeded = sizeof full;
    return TRUE;
}

// The arguments are ignored. Checks run in order: disabled first, then stop-pending, then anything
// other than stopped. A disabled service that is running therefore reports ERROR_SERVICE_DISABLED,
// and a start-pending one reports ERROR_SERVICE_ALREADY_RUNNING. waitHint is left unchanged.
BOOL StartServiceW(SC_HANDLE service, DWORD, const char16_t**) {
    return WithService(service, SERVICE_START,
                       [](const ServiceConfig& config, ServiceRunState* state) {
                           if (config.startType == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
                           if (state->state == SERVICE_STOP_PENDING) {
                               return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
                           }
                           if (state->state != SERVICE_STOPPED) {
                               return ERROR_SERVICE_ALREADY_RUNNING;
                           }
                           if (state->startQueries == 0) {
                               state->state = SERVICE_RUNNING;
                               state->checkPoint = 0;
                           } else {
                               state->state = SERVICE_START_PENDING;
                               state->checkPoint = 1;
                               // A negative startQueries is copied here, which leaves the service
                               // start-pending for good (see Advance).
                               state->pendingQueries = state->startQueries;
                           }
                           return ERROR_SUCCESS;
                       });
}

// Does not call Advance, so reading the state never moves a pending service forward. The commit is
// still needed because ReadRow may have created the table.
DWORD LoadServiceRunState(std::u16string_view name, ServiceRunState* state) {
    ServiceConfig config;
    if (const DWORD rc = LoadConfig(name, &config); rc != ERROR_SUCCESS) return rc;
    MachineImage* image = TryCurrentMachine();
    if (!image) return ERROR_CANTOPEN;
    // Creating the table is a write.
    ImageTransaction tx(image->Database(), ImageTransaction::Kind::Write);
    if (!tx.Begun() || !ReadRow(image->Database(), name, config, state)) return ERROR_CANTREAD;
    return tx.Commit() == SQLITE_OK ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// The service must exist in the registry. The state is stored exactly as given, with no check of
// its values.
DWORD StoreServiceRunState(std::u16string_view name, const ServiceRunState& state) {
    ServiceConfig config;
    if (const DWORD rc = LoadConfig(name, &config); rc != ERROR_SUCCESS) return rc;
    MachineImage* image = TryCurrentMachine();
    if (!image) return ERROR_CANTOPEN;
    ImageTransaction tx(image->Database(), ImageTransaction::Kind::Write);
    if (!tx.Begun() || !WriteRow(image->Database(), name, state) || tx.Commit() != SQLITE_OK) {
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

}  // namespace Quarvel::Platform
