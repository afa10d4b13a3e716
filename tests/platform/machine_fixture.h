// A fresh machine image in a temporary folder for every test, made current for the process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/environment.h"
#include "platform/machine_image.h"

namespace Quarvel::Platform::Testing {

class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/norvale-machine-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        UseImage(ImageOptions{});
    }

    void TearDown() override {
        ResetCurrentMachine();
        ReseedEnvironment();
        SetProcessIs32Bit(true);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Replaces the current image by a new one of that release and architecture.
    void UseImage(const ImageOptions& options) {
        ResetCurrentMachine();
        dir_ = root_ / ("image" + std::to_string(images_++));
        ASSERT_EQ(MachineImage::Create(dir_, options, false), S_OK);
        SetMachineDirectory(dir_);
        SetProcessIs32Bit(true);
        ReseedEnvironment();
    }

    std::filesystem::path DriveC() const { return dir_ / "drive_c"; }

    static void WriteText(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

    static std::string ReadText(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path root_;
    std::filesystem::path dir_;
    int images_ = 0;
};

}  // namespace Quarvel::Platform::Testing
