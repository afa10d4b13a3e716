// A fresh machine image in a temporary folder for one test, with a folder beside it for the
// test's own files. The image becomes the process's current one and is dropped afterwards;
// programs the test starts get a runtime folder (XDG_RUNTIME_DIR) of their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Quarvel::TestSupport {

class TemporaryMachine {
  public:
    TemporaryMachine();
    ~TemporaryMachine();
    TemporaryMachine(const TemporaryMachine&) = delete;
    TemporaryMachine& operator=(const TemporaryMachine&) = delete;

    // Writes a file into the test's own folder and returns its Windows path ("Z:\...").
    std::u16string WriteFile(const std::string& name, std::string_view bytes) const;
    // The Windows path a file of that name in the test's own folder would have.
    std::u16string WindowsPath(const std::string& name) const;
    // The image's folder, for programs started with --machine.
    std::filesystem::path ImageDirectory() const { return root_ / "machine"; }
    // The test's own folder.
    std::filesystem::path FilesDirectory() const { return root_ / "files"; }

  private:
    std::filesystem::path root_;
    std::optional<std::string> previousRuntime_;
};

}  // namespace Quarvel::TestSupport
