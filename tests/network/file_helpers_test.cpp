// The file helpers on a real machine image: whole-file reads and writes, replacing files in
// use, download paths and digests.
#include "network/file_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/feature_switches.h"
#include "common/text_convert.h"
#include "platform/environment.h"
#include "platform/file_api.h"
#include "scratch_machine.h"
#include "support/file_holder_process.h"

// Passed to posix_spawn so the writer child runs with this process's environment.
extern char** environ;

namespace Quarvel::Network {
namespace {

namespace fs = std::filesystem;
using namespace Platform;
using Testing::ReadLinuxFile;
using Testing::ScratchMachine;

// Truncates, so a shorter write replaces the old content instead of leaving its tail.
void WriteLinuxFile(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A file of size bytes that takes no disk space but its last byte.
void MakeSparseFile(const fs::path& path, std::uint64_t size, char lastByte) {
    // size must be at least 1. ftruncate extends the file with zeros that take no blocks, and only
    // the pwrite at size - 1 stores data.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(pwrite(fd, &lastByte, 1, static_cast<off_t>(size - 1)), 1);
    close(fd);
}

// The hex digest that the openssl tool computes for a file.
std::string OpensslDigest(const char* algorithm, const fs::path& path) {
    // The -r option makes the tool print the hex digest, a space, then the file name, so the text
    // before the first space is the digest. If popen fails, the result is empty.
    const std::string command =
        std::string("openssl dgst -") + algorithm + " -r '" + path.string() + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    return output.substr(0, output.find(' '));
}

class FileHelpersTest : public ::testing::Test {
  protected:
    fs::path Linux(const char* name) const { return machine.Files() / name; }
    std::u16string Windows(const char* name) const { return machine.WindowsPath(Linux(name)); }
    // Sorted, so comparisons do not depend on the order the directory yields its entries.
    std::vector<std::string> FolderListing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(machine.Files())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchMachine machine;
};

TEST_F(FileHelpersTest, ReadFileToStringReadsBytesWhole) {
    WriteLinuxFile(Linux("empty"), "");
    WriteLinuxFile(Linux("binary"), std::string("a\0b\r\n\xff", 6));
    // The stale text shows that a read replaces the string's content instead of appending to it.
    std::string bytes = "stale";
    EXPECT_EQ(ReadFileToString(Windows("empty"), bytes, FILE_ATTRIBUTE_NORMAL), S_OK);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(ReadFileToString(Windows("binary"), bytes, FILE_ATTRIBUTE_NORMAL), S_OK);
    EXPECT_EQ(bytes, std::string("a\0b\r\n\xff", 6));
    EXPECT_EQ(ReadFileToString(Windows("missing"), bytes, FILE_ATTRIBUTE_NORMAL),
              HResultFromWin32(ERROR_FILE_NOT_FOUND));
}

// A folder in memory where holes read back without touching a disk, when there is one.
class FastScratchFolder {
  public:
    FastScratchFolder() {
        // Prefers /dev/shm when it exists. mkdtemp replaces the trailing X's in place. On failure
        // path_ stays empty, which LargeFileTest's SetUp rejects.
        std::string pattern = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
        pattern += "/norvale-sparse-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~FastScratchFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing.
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

class LargeFileTest : public FileHelpersTest {
  protected:
    // 4 GiB + 1 = 4,294,967,297 bytes, one more than 32 bits can count. A size or offset kept in
    // 32 bits would wrap to 1.
    static constexpr std::uint64_t kSize = (std::uint64_t{4} << 30) + 1;

    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        // Only the final 'Z' is stored. Every earlier byte reads back as zero from the hole.
        MakeSparseFile(Huge(), kSize, 'Z');
    }
    fs::path Huge() const { return folder.Path() / "huge"; }

    FastScratchFolder folder;
};

TEST_F(LargeFileTest, DigestFileStreamsFilesOfFourGibibytesAndMore) {
    // The tool's digest of the same file is the reference.
    EXPECT_EQ(DigestFile(machine.WindowsPath(Huge()), kDigestSha1), OpensslDigest("sha1", Huge()));
}

TEST_F(LargeFileTest, ReadFileToStringReadsFilesOfFourGibibytesAndMore) {
    std::string bytes;
    ASSERT_EQ(ReadFileToString(machine.WindowsPath(Huge()), bytes, FILE_ATTRIBUTE_NORMAL), S_OK);
    ASSERT_EQ(bytes.size(), kSize);
    EXPECT_EQ(bytes.back(), 'Z');
    // The first byte comes from the hole, so it is zero.
    EXPECT_EQ(bytes.front(), '\0');
}

TEST_F(FileHelpersTest, DigestFileMatchesDigestStringAndTheOpensslTool) {
    std::string content;
    // Bytes cycle through the values 0 to 250, so the file holds every byte value up to 250 and
    // also NUL.
    for (int i = 0; i < 700'000; ++i) content += static_cast<char>(i * 31 % 251);
    WriteLinuxFile(Linux("data"), content);
    const struct {
        std::int32_t algorithm;
        const char* tool;
    } cases[] = {
        {kDigestMd4, "md4"}, {kDigestMd5, "md5"}, {kDigestSha1, "sha1"}, {kDigestSha256, "sha256"}};
    for (const auto& c : cases) {
        const std::string digest = DigestFile(Windows("data"), c.algorithm);
        EXPECT_EQ(digest, DigestString(content, c.algorithm)) << c.tool;
        // MD4 is compared only with DigestString. The tool is asked only for the other three.
        if (c.algorithm != kDigestMd4) {
            EXPECT_EQ(digest, OpensslDigest(c.tool, Linux("data"))) << c.tool;
        }
    }
    // A missing file and an unknown algorithm number both give empty text, not an error code.
    EXPECT_EQ(DigestFile(Windows("missing"), kDigestMd5), "");
    EXPECT_EQ(DigestFile(Windows("data"), 5), "");
}

TEST_F(FileHelpersTest, WriteStringToFileReplacesContentAndKeepsAttributes) {
    constexpr DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_EQ(WriteStringToFile(Windows("cache"), "a long first version", kHiddenSystem), S_OK);
    // The second write is shorter and ends in a NUL, so leftover bytes from the first version
    // would show.
    ASSERT_EQ(WriteStringToFile(Windows("cache"), std::string("v2\0", 3), kHiddenSystem), S_OK);
    std::string bytes;
    ASSERT_EQ(ReadFileToString(Windows("cache"), bytes, kHiddenSystem), S_OK);
    EXPECT_EQ(bytes, std::string("v2\0", 3));
    EXPECT_EQ(GetFileAttributesW(Windows("cache")) & kHiddenSystem, kHiddenSystem);
    EXPECT_EQ(WriteStringToFile(Windows("no-such-folder\\cache"), "x", FILE_ATTRIBUTE_NORMAL),
              HResultFromWin32(ERROR_PATH_NOT_FOUND));
    // Nothing but the file itself is left beside it.
    EXPECT_EQ(FolderListing(), std::vector<std::string>{"cache"});
}

TEST_F(FileHelpersTest, WriterKilledMidWriteLeavesTheOldContentWhole) {
    // The child writes 512 MiB, which is 536,870,912 bytes: large enough that a partial file stays
    // visible for a while.
    constexpr unsigned kMebibytes = 512;
    const std::string old = "the old content, whole";
    ASSERT_EQ(WriteStringToFile(Windows("target"), old, FILE_ATTRIBUTE_NORMAL), S_OK);
    // Path of the writer program, taken from a build-time macro.
    const std::string program = NETWORK_WRITE_FILE_CHILD;
    const std::string image = machine.ImageDirectory().string();
    const std::string target = Utf16ToUtf8(Windows("target"));
    const std::string size = std::to_string(kMebibytes);

    bool killedMidWrite = false;
    // Up to five tries, because the writer may finish before the poll loop sees a partial file.
    for (int attempt = 0; attempt < 5 && !killedMidWrite; ++attempt) {
        int output[2];
        ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout becomes the pipe, and the single byte read below waits until the
        // child signals that it has started.
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(image.c_str()),
                        const_cast<char*>(target.c_str()), const_cast<char*>(size.c_str()),
                        nullptr};
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Closes the parent's copy of the write end, so the read sees end of file instead of
        // blocking if the child dies before writing.
        close(output[1]);
        char started = 0;
        ASSERT_EQ(read(output[0], &started, 1), 1);
        close(output[0]);

        // Kill it as soon as new bytes show anywhere in the folder, before the write is over.
        for (int poll = 0; poll < 200'000; ++poll) {
            bool writing = false;
            for (const auto& entry : fs::directory_iterator(machine.Files())) {
                std::error_code error;
                const std::uintmax_t bytes = fs::file_size(entry.path(), error);
                // A file counts as being written if its size is not 0, differs from the old
                // content's 22 bytes and is still below the full 536,870,912.
                writing |= !error && bytes != old.size() && bytes != 0 &&
                           bytes < (std::uintmax_t{kMebibytes} << 20);
            }
            if (writing) {
                kill(child, SIGKILL);
                break;
            }
            // The child exited on its own, so there is nothing left to kill or reap.
            if (waitpid(child, nullptr, WNOHANG) == child) {
                child = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (child > 0) {
            int status = 0;
            waitpid(child, &status, 0);
            // Counts as a mid-write kill only if the SIGKILL sent above actually ended the child.
            killedMidWrite = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        }
        if (killedMidWrite) {
            // The target must still hold every byte of the old content.
            EXPECT_EQ(ReadLinuxFile(Linux("target")), old);
        } else {
            // Puts the old content back so the next try starts from the same state.
            ASSERT_EQ(WriteStringToFile(Windows("target"), old, FILE_ATTRIBUTE_NORMAL), S_OK);
        }
    }
    EXPECT_TRUE(killedMidWrite) << "the writer always finished before it could be killed";
}

TEST_F(FileHelpersTest, MoveFileOverReplacesAFreeTarget) {
    WriteLinuxFile(Linux("new"), "new");
    WriteLinuxFile(Linux("target"), "old");
    EXPECT_EQ(MoveFileOver(Windows("new"), Windows("target")), S_OK);
    EXPECT_EQ(ReadLinuxFile(Linux("target")), "new");
    // The source is consumed, and no temporary or backup file is left.
    EXPECT_EQ(FolderListing(), std::vector<std::string>{"target"});

    // A missing source touches nothing.
    EXPECT_EQ(MoveFileOver(Windows("new"), Windows("target")), E_FAIL);
    EXPECT_EQ(ReadLinuxFile(Linux("target")), "new");
}

TEST_F(FileHelpersTest, MoveFileOverMovesATargetInUseAside) {
    WriteLinuxFile(Linux("new"), "new");
    WriteLinuxFile(Linux("target"), "old");
    WriteLinuxFile(Linux("target.old"), "older");
    {
        // The holder keeps the target open. The target is renamed to target.old, replacing what
        // was there, and the new file takes its place.
        TestSupport::FileHolderProcess holder(Linux("target").string());
        EXPECT_EQ(MoveFileOver(Windows("new"), Windows("target")), S_OK);
        EXPECT_EQ(ReadLinuxFile(Linux("target")), "new");
        EXPECT_EQ(ReadLinuxFile(Linux("target.old")), "old");
    }
    // The restart deletes the moved-aside file, the one operation queued.
    std::vector<PendingFileRename> report;
    // Returns 0, and its report lists the single queued operation: deleting the moved-aside file,
    // shown by an empty destination.
    EXPECT_EQ(ApplyPendingFileRenames(&report), 0);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_TRUE(report[0].to.empty());
    EXPECT_FALSE(fs::exists(Linux("target.old")));
    EXPECT_EQ(ReadLinuxFile(Linux("target")), "new");
}

TEST_F(FileHelpersTest, MoveFileOverQueuesTheReplacementWhenEvenRenamingFails) {
    WriteLinuxFile(Linux("new"), "new");
    WriteLinuxFile(Linux("target"), "old");
    // target.old cannot be made: a folder with content stands in its place.
    fs::create_directories(Linux("target.old") / "keep");
    {
        TestSupport::FileHolderProcess holder(Linux("target").string());
        // S_FALSE means the replacement is only queued, so the target keeps its old content until
        // the pending renames are applied.
        EXPECT_EQ(MoveFileOver(Windows("new"), Windows("target")), S_FALSE);
        EXPECT_EQ(ReadLinuxFile(Linux("target")), "old");
    }
    // The restart puts the new file in place over the old one.
    EXPECT_EQ(ApplyPendingFileRenames(), 0);
    EXPECT_EQ(ReadLinuxFile(Linux("target")), "new");
    EXPECT_FALSE(fs::exists(Linux("new")));
}

TEST_F(FileHelpersTest, DownloadPathStaysInTheDownloadFolder) {
    std::u16string temp;
    ASSERT_GT(GetTempPathW(&temp), 0u);
    std::u16string module;
    ASSERT_GT(GetModuleFileNameW(&module), 0u);
    // The folder used when the switch is on: a Download subfolder next to the running module.
    std::u16string besideProgram = module.substr(0, module.rfind(u'\\')) + u"\\Download\\";
    const std::optional<std::string> besideLinux = ToLinuxPath(besideProgram);
    ASSERT_TRUE(besideLinux);
    // Remembered so the test deletes the folder only if the test itself created it.
    const bool existedBefore = fs::exists(*besideLinux);

    struct Case {
        const char16_t* name;
        std::u16string file;
    };
    const Case cases[] = {
        {u"https://bank.example/dir/setup.exe", u"setup.exe"},
        {u"plain.exe", u"plain.exe"},
        // Backslashes are not separators of the URL: they make sub-folders.
        {u"sub\\dir\\tool.exe", u"sub\\dir\\tool.exe"},
        {u"http://h/a\\b.exe", u"a\\b.exe"},
        // Nothing climbs out of the folder.
        {u"http://h/..\\..\\evil.exe", u"evil.exe"},
        {u"sub\\..\\..\\evil.exe", u"sub\\evil.exe"},
        {u"C:\\Windows\\evil.exe", u"Windows\\evil.exe"},
        {u".\\x.exe", u"x.exe"},
    };
    // Runs every case under both settings of the switch. Only the base folder changes between
    // them.
    for (const bool beside : {false, true}) {
        SetFeatureSwitch(kSwitchDownloadBesideProgram, beside ? 1 : 0);
        const std::u16string& folder = beside ? besideProgram : temp;
        for (const Case& c : cases) {
            EXPECT_EQ(GetDownloadPath(c.name), folder + c.file) << Utf16ToUtf8(c.name);
        }
        // A null name gives empty text under either setting.
        EXPECT_EQ(GetDownloadPath(nullptr), u"");
    }
    SetFeatureSwitch(kSwitchDownloadBesideProgram, 0);
    // Resolving paths with the switch on left the Download folder created.
    EXPECT_TRUE(fs::is_directory(*besideLinux));
    if (!existedBefore) fs::remove_all(*besideLinux);
}

TEST_F(FileHelpersTest, FileExistsOnlyForFiles) {
    WriteLinuxFile(Linux("file"), "x");
    fs::create_directory(Linux("folder"));
    EXPECT_TRUE(FileExists(Windows("file")));
    EXPECT_FALSE(FileExists(Windows("folder")));
    EXPECT_FALSE(FileExists(Windows("missing")));
}

TEST_F(FileHelpersTest, EnvironmentExpandsWithinMaxPath) {
    std::u16string windows;
    ASSERT_TRUE(GetEnvironmentVariableW(u"SystemRoot", &windows));
    // The variable name is matched without regard to case.
    EXPECT_EQ(ExpandEnvironment(u"%systemroot%\\hosts"), windows + u"\\hosts");
    // An unknown variable is left in the text as written.
    EXPECT_EQ(ExpandEnvironment(u"%NO_SUCH_VARIABLE%\\x"), u"%NO_SUCH_VARIABLE%\\x");
    EXPECT_EQ(ExpandEnvironment(u""), u"");
    // An expansion longer than MAX_PATH gives empty text instead of a truncated path.
    EXPECT_EQ(ExpandEnvironment(u"%SystemRoot%" + std::u16string(300, u'x')), u"");
    // AppendPath resolves "..", so it removes b.
    EXPECT_EQ(AppendPath(u"C:\\a\\b", u"..\\c.txt"), u"C:\\a\\c.txt");
}

}  // namespace
}  // namespace Quarvel::Network
