// Starting real programs: command lines, waiting, exit codes, the image's programs, and the
// rights of un-elevated starts and of the browser.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "platform/file_api.h"
#include "platform/registry_api.h"
#include "system/process_launch.h"
#include "system_fixture.h"

namespace Quarvel::System::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Platform;

// This uid and gid are written to SUDO_UID and SUDO_GID when the test runs as root, and DesktopUid
// returns it as the user an un-elevated child should run as.
constexpr const char* kNobody = "65534";

// Sets or removes environment variables for one test and puts them back afterwards.
class EnvironmentOverride {
  public:
    // Remember runs before the change, so the value put back is the one from before the first Set
    // of that name; a null value unsets the variable.
    void Set(const char* name, const char* value) {
        Remember(name);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Every remembered name is restored; a variable that did not exist before is unset again
    // rather than set to an empty string.
    ~EnvironmentOverride() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

  private:
    // Only the first call per name records a value, so a later Set cannot overwrite the original
    // with a test value.
    void Remember(const char* name) {
        if (saved_.count(name)) return;
        const char* value = std::getenv(name);
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    // The original value for each name; nullopt marks a variable that was absent.
    std::map<std::string, std::optional<std::string>> saved_;
};

class ProcessLaunchTest : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the name of the
        // created folder.
        char pattern[] = "/tmp/norvale-launch-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Children that run as another user reach the scripts and leave their records.
        ::chmod(dir_.c_str(), 0755);
        // The out folder's mode is set with chmod because the mode from create_directory is
        // narrowed by the umask.
        fs::create_directory(dir_ / "out");
        ::chmod((dir_ / "out").c_str(), 0777);
        // The desktop user when this test runs as root.
        env_.Set("SUDO_UID", root_ ? kNobody : nullptr);
        // When the test is not root, both variables are unset, and the tests then expect the
        // desktop user to be this test's own uid.
        env_.Set("SUDO_GID", root_ ? kNobody : nullptr);
    }
    void TearDown() override {
        // Removes the scripts, records and fifos before the base fixture's TearDown runs.
        fs::remove_all(dir_);
        SystemTest::TearDown();
    }

    // A shell script in the test's folder; its Windows path.
    std::u16string Script(const std::string& name, const std::string& body) {
        // A file without the #!/bin/sh line does not start, as plain.exe shows in
        // ExitCodesAndWhatCannotStart.
        const fs::path file = dir_ / name;
        WriteLinuxFile(file, "#!/bin/sh\n" + body + "\n");
        ::chmod(file.c_str(), 0755);
        return ToWindowsPath(file.string());
    }
    std::string Out(const std::string& name) const { return (dir_ / "out" / name).string(); }
    std::string ReadOut(const std::string& name) const { return ReadLinuxFile(Out(name)); }
    static std::u16string Quoted(const std::u16string& path) { return u"\"" + path + u"\""; }

    // A pipe in the records folder that anyone may write.
    std::string Fifo(const std::string& name) {
        const std::string path = Out(name);
        // The umask narrows mkfifo's mode, so the chmod below sets 0666 again, which children
        // running as another user need.
        EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
        ::chmod(path.c_str(), 0666);
        return path;
    }
    // One line from a fifo; empty when nothing arrives (the bound only keeps a broken start
    // from hanging the test).
    static std::string ReadLine(int fd) {
        // Reads until a newline has arrived; anything after the first newline in the same chunk is
        // returned as well.
        std::string line;
        while (line.find('\n') == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            // Waits up to 60 seconds for data; a timeout or a poll error ends the loop with
            // whatever has been read so far.
            if (::poll(&p, 1, 60000) <= 0) break;
            char buffer[256];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A read of 0 means every writer has closed the fifo.
            if (got <= 0) break;
            line.append(buffer, static_cast<std::size_t>(got));
        }
        return line;
    }

    // The uid that a child runs as by default, and as the desktop user.
    std::string OwnUid() const { return std::to_string(::geteuid()); }
    // Without root both uids are the same, so cases that expect the desktop user cannot be told
    // apart from cases that expect the own uid.
    std::string DesktopUid() const { return root_ ? kNobody : OwnUid(); }

    // Initialized where it is declared, so SetUp can read it.
    const bool root_ = ::geteuid() == 0;
    fs::path dir_;
    EnvironmentOverride env_;
};

TEST_F(ProcessLaunchTest, ExitCodesAndWhatCannotStart) {
    const std::u16string three = Quoted(Script("three.exe", "exit 3"));
    WriteLinuxFile(dir_ / "plain.exe", "not a program\n");
    ::chmod((dir_ / "plain.exe").c_str(), 0755);
    std::u16string longest = three + u" ";
    // Pads the command line to exactly 519 characters: the quoted script, a space, then x's. With
    // one more x the launch returns -1.
    longest += std::u16string(519 - longest.size(), u'x');
    struct Case {
        std::u16string commandLine;
        std::int32_t result;
    };
    // Every case waits for the child; -1 marks a command that did not start because it is too
    // long, missing, not a program, or empty.
    const Case cases[] = {
        {three, 3},
        {three + u" ignored arguments", 3},
        {longest, 3},
        {longest + u"x", -1},
        {Quoted(ToWindowsPath((dir_ / "missing.exe").string())), -1},
        {Quoted(ToWindowsPath((dir_ / "plain.exe").string())), -1},
        {u"", -1},
    };
    for (const Case& c : cases) {
        // The label shows at most the first 80 characters, since the long command lines are 519.
        EXPECT_EQ(LaunchProcess(c.commandLine, false, true, false), c.result)
            << Utf16ToUtf8(c.commandLine.substr(0, 80));
    }
}

TEST_F(ProcessLaunchTest, WithoutWaitARunningChildReadsAsZero) {
    const std::string gate = Fifo("gate");
    // The child blocks while reading the gate, so it is still running when LaunchProcess returns
    // without waiting; its exit 9 is never reported.
    const std::u16string waiter = Script("waiter.exe", "read line < '" + gate + "'\nexit 9");
    EXPECT_EQ(LaunchProcess(Quoted(waiter), false, false, false), 0);
    // The child waits at the gate until it is opened from here.
    const int fd = ::open(gate.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Opening the write end blocks until the child opens the read end, so reaching this line
    // proves the child started; the write then lets it exit instead of lingering.
    ASSERT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);
}

TEST_F(ProcessLaunchTest, ArgumentsArriveAsTheCommandLineSplitsThem) {
    // The script writes each argument it received on its own line, plus the NORVALE_MACHINE value
    // it inherited.
    const std::u16string echo =
        Script("args.exe", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + Out("args") +
                               "'\nprintf '%s' \"$NORVALE_MACHINE\" > '" + Out("machine") + "'");
    // The command line is split the Windows way: the quotes group two words, a backslash before a
    // quote gives a literal a"b, and non-ASCII text arrives as UTF-8.
    ASSERT_EQ(LaunchProcess(Quoted(echo) + uR"( plain "two words" a\"b 网银)", false, true, false),
              0);
    EXPECT_EQ(ReadOut("args"), "plain\ntwo words\na\"b\n网银\n");
    // Each started program gets the current machine's folder in NORVALE_MACHINE.
    EXPECT_EQ(ReadOut("machine"), CurrentMachine().Directory().string());

    // ShellRun takes the program and its parameters separately, and the parameters are split by
    // the same rules.
    EXPECT_EQ(ShellRun(Quoted(echo), uR"(x "y z")", false, true), 0);
    EXPECT_EQ(ReadOut("args"), "x\ny z\n");
    // A null parameter string passes no arguments, so the loop writes an empty file; an unquoted
    // path is accepted as well.
    EXPECT_EQ(ShellRun(echo, nullptr, false, true), 0);
    EXPECT_EQ(ReadOut("args"), "");
}

// A program of the image runs like any Windows program: found by its bare name in the
// Windows folder, with ".exe" added, although the image keeps no execute bit for it.
TEST_F(ProcessLaunchTest, ImageProgramsRunByName) {
    const fs::path setup = LinuxPath(u"C:\\Windows\\setup.exe");
    WriteLinuxFile(setup, "#!/bin/sh\nprintf '%s' \"$1\" > '" + Out("setup") + "'\nexit 4\n");
    ::chmod(setup.c_str(), 0644);
    // The bare name setup has no path and no extension, yet it resolves to C:\Windows\setup.exe
    // and runs despite mode 0644; its exit code 4 comes back, and /quiet arrives as $1.
    EXPECT_EQ(LaunchProcess(u"setup /quiet", false, true, false), 4);
    EXPECT_EQ(ReadOut("setup"), "/quiet");
    // No setup.bat exists in the image, so nothing starts.
    EXPECT_EQ(LaunchProcess(u"setup.bat", false, true, false), -1);
}

TEST_F(ProcessLaunchTest, NoHandleOfTheProgramIsInherited) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The pipe stays open during the launch, so its write-end number is in use here; the child
    // exits 1 if that number is also open in the child, so a result of 0 shows it was not
    // inherited.
    const std::u16string probe = Script("probe.exe", "[ -e /proc/self/fd/$1 ] && exit 1\nexit 0");
    EXPECT_EQ(LaunchProcess(Quoted(probe) + u" " + Utf8ToUtf16(std::to_string(fds[1])), false, true,
                            false),
              0);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(ProcessLaunchTest, UnelevatedStartsRunAsTheDesktopUser) {
    struct Case {
        const char* name;
        WindowsRelease release;
        const char* program;
        bool unelevated;
        bool desktopUser;
    };
    // Only under root does the desktop uid differ from the own uid; otherwise every case reads the
    // same uid.
    const Case cases[] = {
        {"un-elevated", WindowsRelease::Win7, "who.exe", true, true},
        {"own rights", WindowsRelease::Win7, "who.exe", false, false},
        {"XP ignores the request", WindowsRelease::XP, "who.exe", true, false},
        {"the browser never runs raised", WindowsRelease::XP, "iexplore.exe", false, true},
    };
    for (const Case& c : cases) {
        // Each case switches the image. On Windows 7 an un-elevated request is honoured, on XP it
        // is ignored, and iexplore.exe runs as the desktop user even when not asked.
        UseImage(c.release, Architecture::X86);
        // A fresh script is written for each case under that case's program name.
        const std::u16string who = Script(c.program, "id -u > \"$1\"");
        const std::string record = Out(c.name);
        ASSERT_EQ(LaunchProcess(Quoted(who) + u" \"" + Utf8ToUtf16(record) + u"\"", false, true,
                                c.unelevated),
                  0)
            << c.name;
        EXPECT_EQ(ReadLinuxFile(record), (c.desktopUser ? DesktopUid() : OwnUid()) + "\n")
            << c.name;
    }
    // ShellRun of the browser also runs it as the desktop user.
    const std::u16string browser = Script("iexplore.exe", "id -u > \"$1\"");
    EXPECT_EQ(ShellRun(Quoted(browser), Utf8ToUtf16(Out("shell")).c_str(), false, true), 0);
    EXPECT_EQ(ReadOut("shell"), DesktopUid() + "\n");
}

TEST_F(ProcessLaunchTest, WithoutADesktopUserRootStartsNothingUnelevated) {
    // Without root the child already runs as the test's own user, so there is no drop of rights to
    // check.
    if (!root_) GTEST_SKIP() << "only a program that runs as root drops its rights";
    // With all of these unset there is no desktop user to start as; env_ restores them afterwards.
    for (const char* name : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID", "DISPLAY", "WAYLAND_DISPLAY"}) {
        env_.Set(name, nullptr);
    }
    const std::u16string who = Script("who.exe", "id -u > \"$1\"");
    // The refusal returns -1, and the script never ran, so no record exists.
    EXPECT_EQ(LaunchProcess(Quoted(who) + u" " + Utf8ToUtf16(Out("who")), false, true, true), -1);
    EXPECT_FALSE(fs::exists(Out("who")));
    // The browser has to run as the desktop user, so opening it fails too.
    EXPECT_EQ(OpenInIe(u"http://bank.example/"), E_FAIL);
    // With its own rights it runs.
    EXPECT_EQ(LaunchProcess(Quoted(who) + u" " + Utf8ToUtf16(Out("who")), false, true, false), 0);
    // With its own rights the child runs as root, uid 0.
    EXPECT_EQ(ReadOut("who"), "0\n");
}

TEST_F(ProcessLaunchTest, ShellRunReportsOnlyWhatItWaitedFor) {
    const std::u16string five = Script("five.exe", "exit 5");
    // When ShellRun waits it returns the exit code, whether or not the path is quoted.
    EXPECT_EQ(ShellRun(Quoted(five), nullptr, false, true), 5);
    EXPECT_EQ(ShellRun(five, u"", true, true), 5);
    EXPECT_EQ(ShellRun(ToWindowsPath((dir_ / "missing.exe").string()), nullptr, false, true), -1);

    const std::string gate = Fifo("gate");
    const std::u16string waiter = Script("waiter.exe", "read line < '" + gate + "'");
    // Without waiting the result is -1, even though the program started, as the open below shows.
    EXPECT_EQ(ShellRun(waiter, nullptr, false, false), -1);
    // It did start: it is the reader at the gate.
    const int fd = ::open(gate.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The write releases the child so that it exits.
    ASSERT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);
}

class BrowserLaunchTest : public ProcessLaunchTest {
  protected:
    void SetUp() override {
        ProcessLaunchTest::SetUp();
        // The image's iexplore.exe is run as the desktop user, who must reach it.
        ::chmod(CurrentMachine().Directory().parent_path().c_str(), 0755);
        // The image's browser writes the address it received to this fifo, which is named to it
        // through NORVALE_IEXPLORE_RECORD.
        record_ = Fifo("iexplore");
        env_.Set("NORVALE_IEXPLORE_RECORD", record_.c_str());
        // O_NONBLOCK lets the read end open before any writer exists; a blocking open would wait
        // here until the browser opened the fifo.
        reader_ = ::open(record_.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
    }
    void TearDown() override {
        ::close(reader_);
        ProcessLaunchTest::TearDown();
    }

    // The fifo's path; reader_ is its read end and is closed in TearDown.
    std::string record_;
    int reader_ = -1;
};

TEST_F(BrowserLaunchTest, OpenInIeHandsTheAddressToTheBrowser) {
    // The space inside the address reaches the browser as part of one argument.
    EXPECT_EQ(OpenInIe(u"https://ebank.norvale-bank.example/per/prelogin.do?a=1 b"), S_OK);
    EXPECT_EQ(ReadLine(reader_), "https://ebank.norvale-bank.example/per/prelogin.do?a=1 b\n");
}

TEST_F(BrowserLaunchTest, OpenIeCommandStartsTheProgramFolderBrowser) {
    // OpenIeWithUrl reports no result, so only the record shows that the browser started.
    OpenIeWithUrl(u"http://www.norvale-bank.example/");
    EXPECT_EQ(ReadLine(reader_), "http://www.norvale-bank.example/\n");
}

TEST_F(BrowserLaunchTest, NoBrowserNoStart) {
    // Both the App Paths entry and the file are removed, so no way of finding iexplore.exe is
    // left.
    ASSERT_EQ(
        RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                       u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE"),
        ERROR_SUCCESS);
    ASSERT_TRUE(DeleteFileW(u"C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe"));
    // With both gone the result is the file-not-found error as an HRESULT.
    EXPECT_EQ(OpenInIe(u"http://bank.example/"), HResultFromWin32(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace Quarvel::System::Testing
