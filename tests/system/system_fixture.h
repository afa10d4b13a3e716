// A fresh machine image for every test (Windows 7 x64 unless the test picks another), seen by a
// 32-bit assistant process, with the environment taken from it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/text_convert.h"
#include "platform/environment.h"
#include "platform/machine_image.h"
#include "platform/path_mapping.h"
#include "support/fresh_image.h"
#include "support/temporary_machine.h"

namespace Quarvel::System::Testing {

class SystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Platform::SetProcessIs32Bit(true);
        Platform::ReseedEnvironment();
    }
    void TearDown() override {
        Platform::SetProcessIs32Bit(true);
        Platform::ReseedEnvironment();
    }

    static void UseImage(Platform::WindowsRelease release, Platform::Architecture arch) {
        TestSupport::UseFreshImage({release, arch});
    }

    // The Linux file behind a Windows path, without WOW64 redirection.
    static std::filesystem::path LinuxPath(std::u16string_view windowsPath) {
        Platform::ResolvedPath resolved;
        EXPECT_EQ(Platform::ResolveNativeWindowsPath(windowsPath, &resolved), ERROR_SUCCESS);
        return resolved.linuxPath;
    }

    static void WriteLinuxFile(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.flush()) << file;
    }

    static std::string ReadLinuxFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TestSupport::TemporaryMachine machine_;
};

}  // namespace Quarvel::System::Testing
