/*
 * Tests InitProcess and UninitProcess. SetUp points the platform at a per-process machine folder
 * and resets machine state and the environment. TearDown uninitializes and deletes the folder. One
 * test checks that AppPath names the running program's folder in Windows form. The other checks
 * that a second process using the same mutex name is refused while the first holds it, and that
 * initializing works again after UninitProcess.
 */
#include "common/process_init.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/text_convert.h"
#include "platform/environment.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"

namespace Quarvel {
namespace {

class ProcessInitTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("norvale-init-" + std::to_string(getpid()));
        Platform::SetMachineDirectory(dir_);
        Platform::ResetCurrentMachine();
        Platform::ReseedEnvironment();
    }
    void TearDown() override {
        // Runs even after a failed assertion, so the mutex from InitProcess is released before the
        // next test.
        UninitProcess();
        Platform::ResetCurrentMachine();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(ProcessInitTest, SetsAppPathToTheProgramFolder) {
    const std::u16string mutexName = u"norvale-init-apppath-" + Utf8ToUtf16(std::to_string(getpid()));
    ASSERT_EQ(InitProcess(mutexName), S_OK);
    std::u16string appPath;
    ASSERT_TRUE(Platform::GetEnvironmentVariableW(u"AppPath", &appPath));
    // Resolving /proc/self/exe yields the real path of the test binary, and its parent is the
    // folder expected in AppPath.
    const auto folder = std::filesystem::canonical("/proc/self/exe").parent_path();
    EXPECT_EQ(appPath, Platform::ToWindowsPath(folder.string()));
}

TEST_F(ProcessInitTest, SecondInstanceIsRefusedUntilTheFirstEnds) {
    const std::u16string mutexName = u"norvale-init-single-" + Utf8ToUtf16(std::to_string(getpid()));
    ASSERT_EQ(InitProcess(mutexName), S_OK);

    const pid_t pid = fork();
    if (pid == 0) {
        const HRESULT hr = InitProcess(mutexName);
        // The child reports through its exit status, because assertions made in a forked child do
        // not reach the parent's results.
        _exit(hr == static_cast<HRESULT>(0x800700B7) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The refused instance closed its handle at once: after the first ends, a new one starts.
    UninitProcess();
    EXPECT_EQ(InitProcess(mutexName), S_OK);
}

}  // namespace
}  // namespace Quarvel
