#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The restarted instance is a new process that passes the single-instance check, because the
// old one gives up its mutex before starting it; the old one leaves its message loop.
TEST(RestartApplication, TheNewInstanceIsNotRefused) {
    const auto log =
        std::filesystem::temp_directory_path() / ("norvale-restart-" + std::to_string(getpid()));
    std::filesystem::create_directories(log);
    const std::string setting = "NORVALE_RESTART_LOG=" + log.string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).starts_with("NORVALE_RESTART")) continue;
        env.push_back(*e);
    }
    env.push_back(const_cast<char*>(setting.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(APP_RESTART_CHILD), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, APP_RESTART_CHILD, nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(log / "first"), "started");

    // The new instance is not our child; wait for its record (CTest's limit ends a hang).
    while (!std::filesystem::exists(log / "second")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ReadFile(log / "second"), "started");
    std::filesystem::remove_all(log);
}

}  // namespace
