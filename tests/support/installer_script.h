// Installer and uninstaller programs for tests: shell scripts that change the machine image with
// norvale-machine, as a Windows installer changes a PC. The script finds the image through
// NORVALE_MACHINE, which the machine's process launcher hands to every child. Every step must
// succeed (set -e). Include as "support/installer_script.h".
//
//     InstallerScript installer(NORVALE_MACHINE_TOOL);
//     installer.PlaceDll(R"(C:\Program Files (x86)\Bank\Control.dll)", "1.0.2.8")
//         .RegisterControl("{6A3F…}", R"(C:\Program Files (x86)\Bank\Control.dll)");
//     server.Serve("/setup.exe", HttpReply::Text(installer.Text()));
#pragma once

#include <string>
#include <vector>

namespace Quarvel::TestSupport {

class InstallerScript {
  public:
    explicit InstallerScript(std::string machineTool);

    // A DLL whose version resource holds version (A.B.C.D) at a Windows path; folders are made.
    InstallerScript& PlaceDll(const std::string& windowsPath, const std::string& version);
    // reg add KEY /v NAME (or /ve for an empty name) /t TYPE /d DATA /f, in the 32-bit view (as a
    // 32-bit installer writes) unless view64.
    InstallerScript& AddRegistryValue(const std::string& key, const std::string& name,
                                      const std::string& type, const std::string& data,
                                      bool view64 = false);
    // The control's registration: HKCR\CLSID\{clsid}\InprocServer32 naming its file.
    InstallerScript& RegisterControl(const std::string& clsid, const std::string& windowsPath);
    // An uninstall key with its UninstallString, below HKLM in the 32-bit view.
    InstallerScript& RegisterUninstaller(const std::string& name, const std::string& command);
    InstallerScript& DeleteRegistryKey(const std::string& key, bool view64 = false);
    InstallerScript& DeleteFile(const std::string& windowsPath);
    // Another script (an uninstaller) written to a Windows path.
    InstallerScript& PlaceScript(const std::string& windowsPath, const InstallerScript& script);
    // Appends the script's arguments, one line, to a Linux file: shows that it ran and how.
    InstallerScript& RecordArguments(const std::string& linuxFile);
    InstallerScript& ExitWith(int code);

    std::string Text() const;

  private:
    InstallerScript& Run(const std::vector<std::string>& toolArgs);

    std::string tool_;
    std::vector<std::string> lines_;
};

// Single quotes for the shell: the text arrives unchanged.
std::string ShellQuote(const std::string& text);

}  // namespace Quarvel::TestSupport
