// A fresh machine image (Windows 7 x64 unless the test picks another) seen by the 32-bit
// assistant, an empty item configuration, and helpers to build entries and files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "assistant/engine/check_fix.h"
#include "assistant/item_configuration.h"
#include "common/text_convert.h"
#include "platform/environment.h"
#include "platform/machine_image.h"
#include "platform/path_mapping.h"
#include "support/fresh_image.h"
#include "support/item_document.h"
#include "support/temporary_machine.h"
#include "system/pe_version_writer.h"

namespace Quarvel::Assistant::Testing {

// Each test starts as a 32-bit process with a reseeded environment and an empty item
// configuration. TearDown restores the same state, so a test can change the bitness or the items
// without affecting the next test.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Platform::SetProcessIs32Bit(true);
        Platform::ReseedEnvironment();
        Model::ItemConfiguration::Instance().Clear();
    }
    void TearDown() override {
        Model::ItemConfiguration::Instance().Clear();
        Platform::SetProcessIs32Bit(true);
        Platform::ReseedEnvironment();
    }

    // Swaps in a fresh machine image of that release and architecture. Tests call it after SetUp.
    static void UseImage(Platform::WindowsRelease release, Platform::Architecture arch) {
        TestSupport::UseFreshImage({release, arch});
    }

    // Sets only the text and the attributes, so the status keeps its default.
    static Model::ConfigEntry Entry(const std::string& text,
                                    const TestSupport::XmlAttributes& attributes = {}) {
        Model::ConfigEntry entry;
        entry.text = text;
        for (const auto& [name, value] : attributes) entry.attributes.Insert(name, value);
        return entry;
    }

    // The Linux file behind a Windows path, without WOW64 redirection.
    static std::filesystem::path LinuxPath(std::u16string_view windowsPath) {
        Platform::ResolvedPath resolved;
        // A failed resolution is recorded as a test failure, but the returned path is still used
        // by the caller.
        EXPECT_EQ(Platform::ResolveNativeWindowsPath(windowsPath, &resolved), ERROR_SUCCESS);
        return resolved.linuxPath;
    }
    static void WriteLinuxFile(const std::filesystem::path& file, const std::string& bytes) {
        // Parent directories are created first so that any Windows path can be written, and trunc
        // replaces any existing file.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
        // An ASSERT in a void helper returns only from the helper, so the calling test keeps
        // running after a failed write.
        ASSERT_TRUE(out.flush()) << file;
    }
    static std::string ReadLinuxFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        // Reads the whole file as raw bytes. A missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A DLL with that version resource ("A.B.C.D").
    static std::string Dll(const std::string& version) {
        // The file and product versions are both set from four-part text such as 1.0.2.8.
        // Malformed text fails the test, but a PE is still built.
        System::PeVersionContent content;
        EXPECT_TRUE(System::ParseFourPartVersion(version, &content.fileVersion)) << version;
        content.productVersion = content.fileVersion;
        return System::BuildVersionedPe(content);
    }

    // A temporary machine that lasts as long as the test. Its FilesDirectory gives tests a folder
    // of their own.
    TestSupport::TemporaryMachine machine_;
};

// A kind whose answers the test sets per entry text and which logs every call.
class ScriptedKind : public ICheckFix {
  public:
    CheckStatus BeginCheck() override { return Log("BeginCheck", beginCheck); }
    CheckStatus Check(Model::ConfigEntry& entry) override {
        // Looks up the answer by entry text, with Ok for any text not listed, and logs the call
        // together with that text.
        return Log("Check " + entry.text, Answer(check, entry.text));
    }
    CheckStatus EndCheck() override { return Log("EndCheck", endCheck); }
    CheckStatus BeginFix() override { return Log("BeginFix", beginFix); }
    CheckStatus Fix(Model::ConfigEntry& entry) override {
        // Fix stores a copy of the entry before answering, so tests can see the status and
        // attributes it arrived with.
        fixed.push_back(entry);
        return Log("Fix " + entry.text, Answer(fix, entry.text));
    }
    CheckStatus EndFix() override { return Log("EndFix", endFix); }

    // Answers per entry text for Check and Fix. Texts that are not listed pass.
    std::map<std::string, CheckStatus> check;
    std::map<std::string, CheckStatus> fix;
    // Answers for the four begin and end calls, all Ok unless a test changes them.
    CheckStatus beginCheck = CheckStatus::Ok, endCheck = CheckStatus::Ok;
    CheckStatus beginFix = CheckStatus::Ok, endFix = CheckStatus::Ok;
    // Every call in order, as the call's name followed by the entry text for per-entry calls.
    std::vector<std::string> log;
    // The entries as Fix received them.
    std::vector<Model::ConfigEntry> fixed;

  private:
    static CheckStatus Answer(const std::map<std::string, CheckStatus>& answers,
                              const std::string& text) {
        const auto it = answers.find(text);
        return it == answers.end() ? CheckStatus::Ok : it->second;
    }
    // Records the call before returning the answer, so every call is logged whatever status it
    // gives.
    CheckStatus Log(std::string call, CheckStatus result) {
        log.push_back(std::move(call));
        return result;
    }
};

}  // namespace Quarvel::Assistant::Testing
