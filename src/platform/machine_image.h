// The machine image: the folder that holds the Windows state the assistant reads and
// repairs (machine.sqlite and drive_c/). One image is current per process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "common/win32_types.h"

struct sqlite3;

namespace Quarvel::Platform {

enum class WindowsRelease { XP, Win7, Win81, Win10 };
enum class Architecture { X86, X64 };

struct ImageOptions {
    WindowsRelease windows = WindowsRelease::Win7;
    Architecture arch = Architecture::X64;
};

class MachineImage {
  public:
    // Opens the image in dir, creating it with the defaults of options when it does not
    // exist. Throws std::runtime_error when the folder or its database cannot be opened.
    MachineImage(std::filesystem::path dir, const ImageOptions& options);
    ~MachineImage();
    MachineImage(const MachineImage&) = delete;
    MachineImage& operator=(const MachineImage&) = delete;

    // Writes a fresh image into dir (replacing one with force), with the registry content,
    // folders and files of a newly installed Windows of that release and architecture.
    static HRESULT Create(const std::filesystem::path& dir, const ImageOptions& options,
                          bool force);

    const std::filesystem::path& Directory() const { return dir_; }
    std::filesystem::path DriveC() const { return dir_ / "drive_c"; }
    Architecture Arch() const;
    WindowsRelease Windows() const;
    // The database shared by every process that uses the image (serialized, with a busy
    // timeout so that concurrent writers wait instead of failing).
    sqlite3* Database() const { return db_; }
    // The image's one user (HKCU is HKEY_USERS\<UserSid>) and its computer name.
    const std::u16string& UserName() const { return user_; }
    const std::u16string& UserSid() const { return userSid_; }
    const std::u16string& ComputerName() const { return computer_; }

  private:
    std::filesystem::path dir_;
    sqlite3* db_ = nullptr;
    WindowsRelease windows_ = WindowsRelease::Win7;
    Architecture arch_ = Architecture::X64;
    std::u16string user_;
    std::u16string userSid_;
    std::u16string computer_;
};

// The assistant's installation settings (HKLM, in the assistant's registry view) and the
// values that Create writes there.
inline constexpr char16_t kInstallationKey[] = u"SOFTWARE\\Quarvel\\Norvale";
inline constexpr char16_t kPublicSiteUrlValue[] = u"PublicSiteUrl";
inline constexpr char16_t kPublicConfigUrlValue[] = u"PublicConfigUrl";
inline constexpr char16_t kIntranetConfigUrlValue[] = u"IntranetConfigUrl";
inline constexpr char16_t kConfigKeyFileValue[] = u"ConfigKeyFile";
inline constexpr char16_t kRelaxCertificateChecksValue[] = u"RelaxCertificateChecks";

// The image directory by precedence: the one set by --machine, else NORVALE_MACHINE, else
// $XDG_DATA_HOME/norvale/machine (~/.local/share/norvale/machine). An empty dir forgets the
// one set before.
std::filesystem::path DefaultMachineDirectory();
void SetMachineDirectory(const std::filesystem::path& dir);

// The current image, opened (and created with defaults) on first use. CurrentMachine throws
// std::runtime_error when it cannot be opened; TryCurrentMachine returns null instead.
MachineImage& CurrentMachine();
MachineImage* TryCurrentMachine();
// Closes the current image so that the next use opens the directory set then (tests).
void ResetCurrentMachine();

// Whether this process sees the machine as a 32-bit program on a 64-bit Windows (WOW64).
// The assistant does (the default); the machine tool runs natively.
void SetProcessIs32Bit(bool is32Bit);
bool ProcessRunsUnderWow64();

// File-system redirection (System32 → SysWOW64) of the calling thread under WOW64.
BOOL Wow64DisableWow64FsRedirection(void** oldValue);
BOOL Wow64RevertWow64FsRedirection(void* oldValue);
bool Wow64FsRedirectionEnabled();

}  // namespace Quarvel::Platform
