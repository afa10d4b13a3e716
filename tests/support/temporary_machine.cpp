/*
 * Gives each test a fresh temporary root with three folders. files holds the test's own files.
 * runtime is exported as XDG_RUNTIME_DIR with owner-only permissions. machine is handed to
 * Platform as the machine directory. The destructor resets the current machine, restores or unsets
 * XDG_RUNTIME_DIR and deletes the whole tree.
 */
#include "support/temporary_machine.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/file_api.h"
#include "platform/machine_image.h"

namespace Quarvel::TestSupport {

TemporaryMachine::TemporaryMachine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "norvale-assistant-XXXXXX");
    // mkdtemp replaces the XXXXXX suffix in place, which is why the string's own buffer is passed.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    root_ = pattern;
    std::filesystem::create_directory(root_ / "files");
    // The assistant's single-instance lock lives in the user's runtime folder: a folder of
    // the test's own keeps programs started by tests running side by side from refusing
    // each other.
    const auto runtime = root_ / "runtime";
    std::filesystem::create_directory(runtime);
    // owner_all is mode 0700.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) previousRuntime_ = previous;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    Platform::SetMachineDirectory(root_ / "machine");
    Platform::ResetCurrentMachine();
}

TemporaryMachine::~TemporaryMachine() {
    Platform::ResetCurrentMachine();
    if (previousRuntime_)
        ::setenv("XDG_RUNTIME_DIR", previousRuntime_->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ignored);
}

std::u16string TemporaryMachine::WriteFile(const std::string& name, std::string_view bytes) const {
    std::ofstream out(root_ / "files" / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open is also false here, so this one check covers both opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write test file " + name);
    return WindowsPath(name);
}

std::u16string TemporaryMachine::WindowsPath(const std::string& name) const {
    return Platform::ToWindowsPath((root_ / "files" / name).string());
}

}  // namespace Quarvel::TestSupport
