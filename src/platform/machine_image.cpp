/*
 * Creates, opens and tracks the machine image: a directory with a drive_c tree and a SQLite
 * database holding image_info rows and the registry. Create lays out the folders, fills a database
 * under a temporary name and renames it into place; the MachineImage constructor creates a missing
 * image, then opens it and reads release, architecture and identity back from image_info.
 * CurrentMachine keeps one lazily built image per process, located by DefaultMachineDirectory. The
 * WOW64 calls combine a process-wide 32-bit flag with the image's architecture and a per-thread
 * redirection flag.
 */
#include "platform/machine_image.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/image_database.h"
#include "platform/image_defaults.h"
#include "platform/registry_store.h"
#include "platform/windows_layout.h"

namespace Quarvel::Platform {

namespace fs = std::filesystem;

namespace {

// Connections wait up to 60 seconds for a lock held by another process before a statement fails as
// busy.
constexpr int kBusyTimeoutMs = 60000;
constexpr DWORD kErrorCannotMake = 82;
constexpr const char* kDatabaseName = "machine.sqlite";

std::mutex g_directoryMutex;
std::optional<fs::path> g_directory;

std::mutex g_currentMutex;
std::unique_ptr<MachineImage> g_current;

// Defaults to true, so on an x64 image the process counts as running under WOW64 until
// SetProcessIs32Bit(false).
std::atomic<bool> g_processIs32Bit{true};
// Per thread: disabling redirection on one thread leaves the others unaffected.
thread_local bool t_fsRedirectionDisabled = false;

// Closes the connection it holds.
struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseCloser>;

DatabasePtr OpenDatabase(const fs::path& file, int flags) {
    sqlite3* db = nullptr;
    // FULLMUTEX serializes use of the connection so threads may share it. The handle is owned
    // before the result check because sqlite3_open_v2 can hand back a connection even on failure,
    // and that connection still needs closing.
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    DatabasePtr owned(db);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return owned;
}

// INSERT OR REPLACE makes a repeated name overwrite the earlier value.
bool SetInfo(sqlite3* db, const char* name, const std::string& value) {
    Statement st(db, "INSERT OR REPLACE INTO image_info(name, value) VALUES (?1, ?2)");
    st.Bind(1, std::string_view(name)).Bind(2, value);
    return st.Step() == SQLITE_DONE;
}

std::string GetInfo(sqlite3* db, const char* name) {
    Statement st(db, "SELECT value FROM image_info WHERE name = ?1");
    st.Bind(1, std::string_view(name));
    // A missing name reads as an empty string.
    return st.Step() == SQLITE_ROW ? st.Text(0) : std::string();
}

// Fills a new database file: schema, identity, release and the default registry.
HRESULT FillDatabase(sqlite3* db, const ImageOptions& options) {
    // Default-constructed like the identity in Create, so the stored user matches the folder
    // layout Create already made.
    const ImageIdentity identity;
    ImageTransaction tx(db, ImageTransaction::Kind::Write);
    // Every early return leaves the transaction uncommitted; Commit is reached only after schema,
    // info rows and registry were all written.
    if (!tx.Begun() || RegistryStore::CreateSchema(db) != SQLITE_OK) return E_FAIL;
    const bool infoWritten = SetInfo(db, "windows", ReleaseName(options.windows)) &&
                             SetInfo(db, "arch", ArchitectureName(options.arch)) &&
                             SetInfo(db, "user", Utf16ToUtf8(identity.user)) &&
                             SetInfo(db, "user_sid", Utf16ToUtf8(identity.userSid)) &&
                             SetInfo(db, "computer", Utf16ToUtf8(identity.computer));
    if (!infoWritten) return E_FAIL;
    if (const LONG rc = WriteDefaultRegistry(db, options, identity); rc != ERROR_SUCCESS) {
        return HResultFromWin32(static_cast<DWORD>(rc));
    }
    return tx.Commit() == SQLITE_OK ? S_OK : E_FAIL;
}

void RemoveDatabaseFiles(const fs::path& file) {
    std::error_code ec;
    // Removes the database file together with SQLite's WAL, shared-memory and rollback journal
    // files beside it; missing files and removal errors are ignored.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(fs::path(file.string() + suffix), ec);
    }
}

}  // namespace

// Without force an existing database makes Create fail with ERROR_ALREADY_EXISTS; with force the
// old drive_c tree is removed and the database replaced. The folders are made before the database,
// and a failure after the database file is started removes its partly built files.
HRESULT MachineImage::Create(const fs::path& dir, const ImageOptions& options, bool force) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return HResultFromWin32(Win32ErrorFromErrno(ec.value()));
    const fs::path file = dir / kDatabaseName;
    if (!force && fs::exists(file, ec)) return HResultFromWin32(ERROR_ALREADY_EXISTS);
    if (force) fs::remove_all(dir / "drive_c", ec);

    const ImageIdentity identity;
    const WindowsLayout layout = LayoutOf(options.windows, options.arch, identity.user);
    if (!CreateDefaultFolders(dir / "drive_c", layout, options.windows)) {
        return HResultFromWin32(kErrorCannotMake);
    }

    // The database is built under a private name and put in place whole, so that a process
    // opening the image never sees a half-written one.
    const fs::path building =
        dir / (std::string(kDatabaseName) + ".new-" + std::to_string(::getpid()));
    // The process id in the name keeps processes that build at the same time from sharing a file;
    // leftovers of an earlier attempt with the same name are removed first.
    RemoveDatabaseFiles(building);
    {
        DatabasePtr db = OpenDatabase(building, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!db) return E_FAIL;
        const HRESULT hr = FillDatabase(db.get(), options);
        // WAL mode is switched on after the fill, so the file renamed into place already uses it.
        if (Failed(hr) || ExecSql(db.get(), "PRAGMA journal_mode=WAL") != SQLITE_OK) {
            // The connection is closed before its files are removed.
            db.reset();
            RemoveDatabaseFiles(building);
            return Failed(hr) ? hr : E_FAIL;
        }
    }
    if (force) {
        // A write-ahead log left by the old database must not be replayed into the new one.
        RemoveDatabaseFiles(file);
        // rename replaces an existing file in one step, so a reader sees either the old database
        // or the new one.
        if (::rename(building.c_str(), file.c_str()) != 0) {
            const DWORD error = Win32ErrorFromErrno(errno);
            RemoveDatabaseFiles(building);
            return HResultFromWin32(error);
        }
    } else if (::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) !=
               0) {
        // RENAME_NOREPLACE fails instead of overwriting when another process put a database in
        // place after the existence check above; the built files are then removed.
        const DWORD error = Win32ErrorFromErrno(errno);
        RemoveDatabaseFiles(building);
        return HResultFromWin32(error);
    }
    return S_OK;
}

// Creates the image when the database is missing, then opens it and reads back release,
// architecture and identity. Throws std::runtime_error when the image can be neither created nor
// opened, or when image_info holds no valid release or architecture.
MachineImage::MachineImage(fs::path dir, const ImageOptions& options)
    : dir_(fs::absolute(dir).lexically_normal()) {
    std::error_code ec;
    if (!fs::exists(dir_ / kDatabaseName, ec)) {
        const HRESULT hr = Create(dir_, options, false);
        // ERROR_ALREADY_EXISTS is accepted: the database appeared after the check above, and it is
        // opened below.
        if (Failed(hr) && hr != HResultFromWin32(ERROR_ALREADY_EXISTS)) {
            throw std::runtime_error("cannot create the machine image in " + dir_.string());
        }
    }
    DatabasePtr db = OpenDatabase(dir_ / kDatabaseName, SQLITE_OPEN_READWRITE);
    if (!db) throw std::runtime_error("cannot open the machine image in " + dir_.string());
    // synchronous is a per-connection setting, so it is set on every open.
    ExecSql(db.get(), "PRAGMA synchronous=NORMAL");
    if (!ParseReleaseName(GetInfo(db.get(), "windows"), &windows_) ||
        !ParseArchitectureName(GetInfo(db.get(), "arch"), &arch_)) {
        throw std::runtime_error("not a machine image: " + (dir_ / kDatabaseName).string());
    }
    user_ = Utf8ToUtf16(GetInfo(db.get(), "user"));
    userSid_ = Utf8ToUtf16(GetInfo(db.get(), "user_sid"));
    computer_ = Utf8ToUtf16(GetInfo(db.get(), "computer"));
    // The connection leaves the DatabasePtr only after all checks passed, so each throw above
    // closes it.
    db_ = db.release();
}

MachineImage::~MachineImage() {
    sqlite3_close_v2(db_);
}

Architecture MachineImage::Arch() const {
    return arch_;
}

WindowsRelease MachineImage::Windows() const {
    return windows_;
}

// Checks, in order, the directory set by SetMachineDirectory, NORVALE_MACHINE, XDG_DATA_HOME plus
// norvale/machine, and finally the home directory (HOME, else the password database, else /) plus
// .local/share/norvale/machine. Empty environment values are skipped.
fs::path DefaultMachineDirectory() {
    {
        std::lock_guard lock(g_directoryMutex);
        if (g_directory) return *g_directory;
    }
    if (const char* dir = std::getenv("NORVALE_MACHINE"); dir && *dir) return dir;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return fs::path(data) / "norvale" / "machine";
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : "/";
    }
    return fs::path(home) / ".local" / "share" / "norvale" / "machine";
}

void SetMachineDirectory(const fs::path& dir) {
    std::lock_guard lock(g_directoryMutex);
    // An empty path clears the override so the environment lookup applies again.
    if (dir.empty()) {
        g_directory.reset();
    } else {
        g_directory = dir;
    }
}

MachineImage& CurrentMachine() {
    std::lock_guard lock(g_currentMutex);
    // A constructor that throws leaves g_current empty, so the next call tries again; the returned
    // reference stays valid until ResetCurrentMachine.
    if (!g_current)
        g_current = std::make_unique<MachineImage>(DefaultMachineDirectory(), ImageOptions{});
    return *g_current;
}

MachineImage* TryCurrentMachine() {
    try {
        return &CurrentMachine();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// References obtained from CurrentMachine must not be used after this; the next call opens the
// image again, possibly from a different directory.
void ResetCurrentMachine() {
    std::lock_guard lock(g_currentMutex);
    g_current.reset();
}

void SetProcessIs32Bit(bool is32Bit) {
    g_processIs32Bit = is32Bit;
}

// True only for a process marked 32-bit on an image whose architecture is x64; when no image can
// be opened it is false.
bool ProcessRunsUnderWow64() {
    if (!g_processIs32Bit) return false;
    const MachineImage* image = TryCurrentMachine();
    return image && image->Arch() == Architecture::X64;
}

BOOL Wow64DisableWow64FsRedirection(void** oldValue) {
    if (!ProcessRunsUnderWow64()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (!oldValue) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *oldValue = reinterpret_cast<void*>(static_cast<std::uintptr_t>(t_fsRedirectionDisabled));
    // The previous state went out as a pointer, null when redirection was on and non-null when it
    // was already off, which is what Wow64RevertWow64FsRedirection reads back.
    t_fsRedirectionDisabled = true;
    return TRUE;
}

BOOL Wow64RevertWow64FsRedirection(void* oldValue) {
    if (!ProcessRunsUnderWow64()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    // Restores the state saved by the disable call; any non-null value leaves redirection off.
    t_fsRedirectionDisabled = oldValue != nullptr;
    return TRUE;
}

bool Wow64FsRedirectionEnabled() {
    // The thread flag is tested first, so a thread that disabled redirection skips the image
    // lookup.
    return !t_fsRedirectionDisabled && ProcessRunsUnderWow64();
}

}  // namespace Quarvel::Platform
