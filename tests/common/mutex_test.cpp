/*
 * Tests the platform's named Mutex and SynchronizationObject. Create returns S_OK for a new name
 * and S_FALSE when the name already exists, whether in this process or in another. The name
 * becomes free again once every holder closes or the holding process dies. UniqueName adds the
 * process id so that separate test runs do not share names. InChild forks, runs a body in the
 * child, and returns its exit code.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "common/last_error.h"
#include "common/synchronization_object.h"
#include "platform/named_mutex.h"

namespace Quarvel {
namespace {

std::u16string UniqueName(const char* tag) {
    const std::string name = std::string("norvale-test-") + tag + "-" + std::to_string(getpid());
    return std::u16string(name.begin(), name.end());
}

// Runs body in a child process and returns its exit code.
template <typename Body>
int InChild(Body body) {
    const pid_t pid = fork();
    // _exit skips destructors and atexit handlers, so the child does not also run the parent's
    // test teardown.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // Returns -1 if the child did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Mutex, SecondHolderSeesAlreadyExists) {
    const auto name = UniqueName("second");
    Mutex first;
    ASSERT_EQ(first.Create(name, TRUE, nullptr), S_OK);
    Mutex second;
    EXPECT_EQ(second.Create(name, TRUE, nullptr), S_FALSE);
    // Even when the name already exists, a usable handle is returned.
    EXPECT_NE(second.Handle(), nullptr);

    // Another process of the same user sees the name too.
    EXPECT_EQ(InChild([&] {
                  Mutex other;
                  return other.Create(name, TRUE, nullptr) == S_FALSE ? 0 : 1;
              }),
              0);

    // Both holders must close before Create reports a new name again.
    second.Close();
    first.Close();
    Mutex again;
    EXPECT_EQ(again.Create(name, TRUE, nullptr), S_OK);
}

TEST(Mutex, NameIsFreedWhenTheHolderDies) {
    const auto name = UniqueName("crash");
    // The pipe lets the parent wait until the child really holds the mutex before probing the
    // name.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        Mutex held;
        const char ok = held.Create(name, TRUE, nullptr) == S_OK ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        // The child holds the mutex until the parent kills it.
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    Mutex whileHeld;
    EXPECT_EQ(whileHeld.Create(name, TRUE, nullptr), S_FALSE);
    whileHeld.Close();

    // SIGKILL runs no cleanup in the child, and the name must still be freed.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    Mutex afterCrash;
    EXPECT_EQ(afterCrash.Create(name, TRUE, nullptr), S_OK);
    close(ready[0]);
    close(ready[1]);
}

TEST(SynchronizationObject, AttachCreatedReadsTheCreatorsError) {
    // AttachCreated derives its result from the last error. A null handle gives E_INVALIDARG for
    // ERROR_INVALID_HANDLE and the access-denied HRESULT for that code. A real handle gives
    // S_FALSE when the name existed and S_OK otherwise. The handle is stored in every case.
    const struct {
        bool nullHandle;
        DWORD lastError;
        HRESULT expected;
    } cases[] = {
        {true, ERROR_INVALID_HANDLE, E_INVALIDARG},
        {true, ERROR_ACCESS_DENIED, static_cast<HRESULT>(0x80070005)},
        {false, ERROR_ALREADY_EXISTS, S_FALSE},
        {false, ERROR_SUCCESS, S_OK},
    };
    for (const auto& c : cases) {
        SynchronizationObject object;
        Platform::HANDLE handle = nullptr;
        if (!c.nullHandle) handle = Platform::CreateMutexW(nullptr, TRUE, UniqueName("attach"));
        SetLastError(c.lastError);
        EXPECT_EQ(object.AttachCreated(handle), c.expected) << c.lastError;
        EXPECT_EQ(object.Handle(), handle);
    }
}

TEST(Mutex, EmptyNameIsRefused) {
    Mutex mutex;
    // An empty name is refused with the invalid-name HRESULT, and no handle is created.
    EXPECT_EQ(mutex.Create(u"", TRUE, nullptr), HResultFromWin32(ERROR_INVALID_NAME));
    EXPECT_EQ(mutex.Handle(), nullptr);
}

}  // namespace
}  // namespace Quarvel
