/*
 * Exercises the emulated file functions on a machine image: creation dispositions and their
 * last-error codes, stored attributes, sharing between handles and between processes, sizes past
 * 32 bits, renames and operations delayed until reboot. Paths are Windows-style and
 * case-insensitive, while DriveC() and std::filesystem see the same files from the host side.
 * FileHolder forks a child that keeps a file open, so sharing rules can be checked across
 * processes. Its Release must run before any step that expects the file to be free.
 */
#include <sys/wait.h>
#include <unistd.h>

#include "common/last_error.h"
#include "machine_fixture.h"
#include "platform/file_api.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"

namespace Quarvel::Platform::Testing {
namespace {

class FileApiTest : public MachineTest {
  protected:
    // Opens with CREATE_ALWAYS and no sharing, so it fails whenever another handle or process
    // holds the file. It returns false if either the open or the write fails.
    static bool Write(std::u16string_view path, std::string_view text, DWORD attributes = 0) {
        UniqueHandle file(CreateFileW(path, GENERIC_WRITE, 0, CREATE_ALWAYS, attributes));
        if (!file.Valid()) return false;
        DWORD written = 0;
        return WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written);
    }

    // Reads at most 256 bytes in one call. A failed open returns "<error N>", so a mismatch shows
    // the error code in the test output.
    static std::string Read(std::u16string_view path) {
        UniqueHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
        if (!file.Valid()) return "<error " + std::to_string(GetLastError()) + ">";
        char buffer[256];
        DWORD got = 0;
        ReadFile(file.Get(), buffer, sizeof buffer, &got);
        return std::string(buffer, got);
    }
};

TEST_F(FileApiTest, DispositionsBehaveAsOnWindows) {
    struct Case {
        const char* label;
        const char16_t* path;
        DWORD access;
        DWORD disposition;
        bool opens;
        DWORD lastError;
    };
    ASSERT_TRUE(Write(u"C:\\existing.txt", "old"));
    const std::vector<Case> cases = {
        {"create new on existing", u"C:\\existing.txt", GENERIC_WRITE, CREATE_NEW, false,
         ERROR_FILE_EXISTS},
        {"open missing", u"C:\\missing.txt", GENERIC_READ, OPEN_EXISTING, false,
         ERROR_FILE_NOT_FOUND},
        {"open in missing folder", u"C:\\NoSuchDir\\x.txt", GENERIC_READ, OPEN_EXISTING, false,
         ERROR_PATH_NOT_FOUND},
        {"create in missing folder", u"C:\\NoSuchDir\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, false,
         ERROR_PATH_NOT_FOUND},
        {"open always on existing", u"C:\\EXISTING.TXT", GENERIC_READ, OPEN_ALWAYS, true,
         ERROR_ALREADY_EXISTS},
        {"open always creates", u"C:\\fresh.txt", GENERIC_WRITE, OPEN_ALWAYS, true, ERROR_SUCCESS},
        {"truncate needs write access", u"C:\\existing.txt", GENERIC_READ, TRUNCATE_EXISTING, false,
         ERROR_INVALID_PARAMETER},
        {"a folder is not a file", u"C:\\Windows", GENERIC_READ, OPEN_EXISTING, false,
         ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // This is a code that no case expects, so a call that leaves the last error alone cannot
        // pass on a stale value; "open always creates" thus proves the call clears it to
        // ERROR_SUCCESS.
        SetLastError(12345);
        UniqueHandle file(CreateFileW(c.path, c.access, FILE_SHARE_READ, c.disposition, 0));
        EXPECT_EQ(file.Valid(), c.opens);
        EXPECT_EQ(GetLastError(), c.lastError);
    }
    // No case wrote, and OPEN_ALWAYS on an existing file does not truncate it, so the original
    // content is still there; the reread after the second write uses a different letter case.
    EXPECT_EQ(Read(u"C:\\existing.txt"), "old");
    ASSERT_TRUE(Write(u"C:\\existing.txt", "new!"));
    EXPECT_EQ(Read(u"c:\\Existing.Txt"), "new!");
    EXPECT_TRUE(std::filesystem::exists(DriveC() / "fresh.txt"));
}

TEST_F(FileApiTest, AttributesSurviveReopeningAndFollowARename) {
    ASSERT_TRUE(
        Write(u"C:\\ProgramData\\cache.mdc", "x", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    // Reloading the machine shows the attributes are stored with the file, not only in memory;
    // ARCHIVE is added when the file is created.
    ResetCurrentMachine();
    const DWORD expected = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    EXPECT_EQ(GetFileAttributesW(u"C:\\PROGRAMDATA\\Cache.MDC"), expected);

    // A rename carries the attributes along, while a new file created under the old name gets only
    // ARCHIVE.
    ASSERT_TRUE(MoveFileW(u"C:\\ProgramData\\cache.mdc", u"C:\\ProgramData\\moved.mdc"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\ProgramData\\moved.mdc"), expected);
    ASSERT_TRUE(Write(u"C:\\ProgramData\\cache.mdc", "y"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\ProgramData\\cache.mdc"), FILE_ATTRIBUTE_ARCHIVE);

    ASSERT_TRUE(SetFileAttributesW(u"C:\\ProgramData\\moved.mdc", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(u"C:\\ProgramData\\moved.mdc"), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\ProgramData\\moved.mdc", FILE_ATTRIBUTE_HIDDEN));
    // Hidden alone does not block deletion, unlike read-only in the test below.
    ASSERT_TRUE(DeleteFileW(u"C:\\ProgramData\\moved.mdc"));
    ASSERT_TRUE(Write(u"C:\\ProgramData\\moved.mdc", "z"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\ProgramData\\moved.mdc"), FILE_ATTRIBUTE_ARCHIVE)
        << "a deleted file's attributes do not pass to a new file of that name";
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileApiTest, OverwritingAHiddenSystemFileMustNameItsAttributes) {
    const DWORD hs = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(Write(u"C:\\guarded.dat", "v1", hs));
    // Replacing a hidden system file with CREATE_ALWAYS fails with ERROR_ACCESS_DENIED unless both
    // flags are requested; naming only one is not enough, and the content stays "v1".
    EXPECT_FALSE(Write(u"C:\\guarded.dat", "v2", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(Write(u"C:\\guarded.dat", "v2", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(Read(u"C:\\guarded.dat"), "v1");
    EXPECT_TRUE(Write(u"C:\\guarded.dat", "v3", hs));
    EXPECT_EQ(Read(u"C:\\guarded.dat"), "v3");
}

TEST_F(FileApiTest, ReadOnlyFilesCannotBeWrittenOrDeleted) {
    ASSERT_TRUE(Write(u"C:\\ro.txt", "keep", FILE_ATTRIBUTE_READONLY));
    // Both deleting and opening for write are refused, but reading still works.
    EXPECT_FALSE(DeleteFileW(u"C:\\ro.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    UniqueHandle file(CreateFileW(u"C:\\ro.txt", GENERIC_WRITE, 0, OPEN_EXISTING, 0));
    EXPECT_FALSE(file.Valid());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Read(u"C:\\ro.txt"), "keep");
}

// A process holding the file open stands for a running program or a loaded module.
class FileHolder {
  public:
    // Uses two pipes: the child reports through ready whether it opened the file, then blocks
    // reading release until the parent closes its write end. If a pipe cannot be made, no child
    // runs and Holding() stays false.
    explicit FileHolder(std::u16string path) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        ResetCurrentMachine();  // the child opens the image on its own
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // Opening with FILE_SHARE_READ only lets others read but not write or delete. _exit
            // below ends the child without running the parent's exit handlers or static
            // destructors.
            HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
            const char status = IsValidHandle(file) ? '1' : '0';
            (void)!::write(ready[1], &status, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char status = '0';
        (void)!::read(ready[0], &status, 1);
        ::close(ready[0]);
        // A child that exits without writing leaves status at '0', so Holding() is false.
        holding_ = status == '1';
    }
    ~FileHolder() { Release(); }
    bool Holding() const { return holding_; }
    // Closing the write end gives the child end-of-file, so it exits, and waitpid reaps it.
    // Setting pid_ to -1 makes a second call, such as the one from the destructor, do nothing.
    void Release() {
        if (pid_ <= 0) return;
        ::close(release_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

TEST_F(FileApiTest, FileInUseRefusesDeleteButAllowsRename) {
    ASSERT_TRUE(Write(u"C:\\Program Files\\module.dll", "code"));
    FileHolder holder(u"C:\\Program Files\\module.dll");
    ASSERT_TRUE(holder.Holding());

    // Deleting and overwriting both fail with ERROR_SHARING_VIOLATION because the holder shares
    // neither write nor delete access. Reading works because both sides share read.
    EXPECT_FALSE(DeleteFileW(u"C:\\Program Files\\module.dll"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(Write(u"C:\\Program Files\\module.dll", "patched"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Read(u"C:\\Program Files\\module.dll"), "code") << "reading is shared";

    // The rename succeeds while the file is held, but the handle follows the file to its new name,
    // so that name cannot be deleted until Release.
    ASSERT_TRUE(MoveFileW(u"C:\\Program Files\\module.dll", u"C:\\Program Files\\module.dll.old"));
    EXPECT_FALSE(DeleteFileW(u"C:\\Program Files\\module.dll.old"))
        << "the renamed file is still in use";
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    holder.Release();
    EXPECT_TRUE(DeleteFileW(u"C:\\Program Files\\module.dll.old"));
}

TEST_F(FileApiTest, OwnHandleWithoutDeleteSharingAlsoBlocksDelete) {
    ASSERT_TRUE(Write(u"C:\\open.txt", "x"));
    {
        UniqueHandle reader(
            CreateFileW(u"C:\\open.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
        ASSERT_TRUE(reader.Valid());
        // A handle in this same process also blocks deletion unless it was opened with
        // FILE_SHARE_DELETE.
        EXPECT_FALSE(DeleteFileW(u"C:\\open.txt"));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    {
        UniqueHandle sharing(CreateFileW(u"C:\\open.txt", GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0));
        ASSERT_TRUE(sharing.Valid());
        EXPECT_TRUE(DeleteFileW(u"C:\\open.txt"));
    }
}

TEST_F(FileApiTest, SizesPastFourGigabytesAreExact) {
    ASSERT_TRUE(Write(u"C:\\big.bin", ""));
    // 5 << 32 plus 3 is 21474836483 bytes, so GetFileSize returns 3 as the low 32 bits and 5 in
    // high.
    const std::int64_t size = (std::int64_t{5} << 32) + 3;
    std::filesystem::resize_file(DriveC() / "big.bin", static_cast<std::uintmax_t>(size));
    UniqueHandle file(CreateFileW(u"C:\\big.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
    ASSERT_TRUE(file.Valid());
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(file.Get(), &high), 3u);
    EXPECT_EQ(high, 5u);
    std::int64_t exact = 0;
    ASSERT_TRUE(GetFileSizeEx(file.Get(), &exact));
    EXPECT_EQ(exact, size);
}

TEST_F(FileApiTest, MoveFileExReplacesOnlyWhenAsked) {
    ASSERT_TRUE(Write(u"C:\\from.txt", "from"));
    ASSERT_TRUE(Write(u"C:\\to.txt", "to"));
    // Without MOVEFILE_REPLACE_EXISTING, an existing target stops the move with
    // ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(MoveFileExW(u"C:\\from.txt", u"C:\\to.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(MoveFileExW(u"C:\\from.txt", u"C:\\to.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Read(u"C:\\to.txt"), "from");
    EXPECT_FALSE(PathFileExistsW(u"C:\\from.txt"));
    // A rename that changes only the letter case also changes the name stored on the host.
    ASSERT_TRUE(MoveFileW(u"C:\\to.txt", u"C:\\TO.TXT"));
    EXPECT_TRUE(std::filesystem::exists(DriveC() / "TO.TXT"));
}

TEST_F(FileApiTest, DelayedOperationsAreQueuedAsWindowsWritesThemAndAppliedAtReboot) {
    ASSERT_TRUE(Write(u"C:\\new.dll", "new"));
    ASSERT_TRUE(Write(u"C:\\app.dll", "old"));
    ASSERT_TRUE(Write(u"C:\\stale.tmp", "x", FILE_ATTRIBUTE_HIDDEN));
    // With MOVEFILE_DELAY_UNTIL_REBOOT nothing moves yet, and the null target below queues a
    // deletion.
    ASSERT_TRUE(MoveFileExW(u"C:\\new.dll", u"C:\\app.dll",
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(MoveFileExW(u"C:\\stale.tmp", std::nullopt, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(Read(u"C:\\app.dll"), "old") << "nothing happens before the restart";

    UniqueHKey key;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_READ, key.Put()),
        ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data(512);
    DWORD size = static_cast<DWORD>(data.size());
    ASSERT_EQ(
        RegQueryValueExW(key.Get(), u"PendingFileRenameOperations", &type, data.data(), &size),
        ERROR_SUCCESS);
    data.resize(size);
    EXPECT_EQ(type, REG_MULTI_SZ);
    const std::u16string expected = std::u16string(u"\\??\\C:\\new.dll") + u'\0' +
                                    u"!\\??\\C:\\app.dll" + u'\0' + u"\\??\\C:\\stale.tmp" + u'\0' +
                                    u'\0' + u'\0';
    std::vector<BYTE> expectedBytes;
    for (char16_t c : expected) {
        expectedBytes.push_back(static_cast<BYTE>(c & 0xFF));
        expectedBytes.push_back(static_cast<BYTE>(c >> 8));
    }
    EXPECT_EQ(data, expectedBytes);

    std::vector<PendingFileRename> report;
    // Applying the queue carries out both operations, deletes the hidden file as well, reports two
    // entries with the replacing move first, and removes the registry value.
    EXPECT_EQ(ApplyPendingFileRenames(&report), 0);
    ASSERT_EQ(report.size(), 2u);
    EXPECT_TRUE(report[0].replace);
    EXPECT_EQ(Read(u"C:\\app.dll"), "new");
    EXPECT_FALSE(PathFileExistsW(u"C:\\new.dll"));
    EXPECT_FALSE(PathFileExistsW(u"C:\\stale.tmp"));
    EXPECT_EQ(
        RegQueryValueExW(key.Get(), u"PendingFileRenameOperations", nullptr, nullptr, nullptr),
        ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace Quarvel::Platform::Testing
