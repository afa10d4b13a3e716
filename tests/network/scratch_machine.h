// A fresh machine image and a scratch folder for one test, both removed afterwards. The image
// becomes the process's current machine for the test's duration.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Quarvel::Network::Testing {

class ScratchMachine {
  public:
    ScratchMachine();
    ~ScratchMachine();
    ScratchMachine(const ScratchMachine&) = delete;
    ScratchMachine& operator=(const ScratchMachine&) = delete;

    const std::filesystem::path& ImageDirectory() const { return image_; }
    // A Linux folder outside the image for the test's own files, and its Windows name.
    const std::filesystem::path& Files() const { return files_; }
    std::u16string WindowsPath(const std::filesystem::path& linuxPath) const;

    // The user's Internet Explorer proxy settings (empty texts are left out).
    void SetIEProxy(std::u16string_view server, std::u16string_view bypass);
    void SetAutoConfigUrl(std::u16string_view url);
    void ClearIEProxy();

  private:
    std::filesystem::path root_;
    std::filesystem::path image_;
    std::filesystem::path files_;
};

std::string ReadLinuxFile(const std::filesystem::path& path);

}  // namespace Quarvel::Network::Testing
