/*
 * Builds a POSIX shell script line by line: each step appends one command to lines_, and Text()
 * adds a shebang and set -e in front. Most steps call the machine tool with shell-quoted
 * arguments. File steps first ask the tool's path command to map a Windows path to a host path.
 */
#include "support/installer_script.h"

namespace Quarvel::TestSupport {

// Wraps the text in single quotes and turns each quote into '\'' (close, escaped quote, reopen);
// for example, it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

InstallerScript::InstallerScript(std::string machineTool) : tool_(std::move(machineTool)) {}

InstallerScript& InstallerScript::Run(const std::vector<std::string>& toolArgs) {
    std::string line = ShellQuote(tool_);
    for (const std::string& arg : toolArgs) line += " " + ShellQuote(arg);
    // Tool output is discarded; a failing tool still stops the script through set -e.
    lines_.push_back(line + " >/dev/null");
    return *this;
}

InstallerScript& InstallerScript::PlaceDll(const std::string& windowsPath,
                                           const std::string& version) {
    return Run({"file", "mkpe", "--version", version, windowsPath});
}

InstallerScript& InstallerScript::AddRegistryValue(const std::string& key, const std::string& name,
                                                   const std::string& type, const std::string& data,
                                                   bool view64) {
    std::vector<std::string> args = {"reg", "add", key};
    if (name.empty()) {
        // reg add takes /ve for the default, unnamed value.
        args.push_back("/ve");
    } else {
        args.insert(args.end(), {"/v", name});
    }
    args.insert(args.end(), {"/t", type, "/d", data, "/f", view64 ? "/reg:64" : "/reg:32"});
    return Run(args);
}

InstallerScript& InstallerScript::RegisterControl(const std::string& clsid,
                                                  const std::string& windowsPath) {
    return AddRegistryValue("HKCR\\CLSID\\" + clsid + "\\InprocServer32", "", "REG_SZ",
                            windowsPath);
}

InstallerScript& InstallerScript::RegisterUninstaller(const std::string& name,
                                                      const std::string& command) {
    return AddRegistryValue(
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name, "UninstallString",
        "REG_SZ", command);
}

InstallerScript& InstallerScript::DeleteRegistryKey(const std::string& key, bool view64) {
    return Run({"reg", "delete", key, "/f", view64 ? "/reg:64" : "/reg:32"});
}

InstallerScript& InstallerScript::DeleteFile(const std::string& windowsPath) {
    // rm -f succeeds when the file is already gone, so set -e does not stop the script.
    lines_.push_back("rm -f \"$(" + ShellQuote(tool_) + " path " + ShellQuote(windowsPath) + ")\"");
    return *this;
}

InstallerScript& InstallerScript::PlaceScript(const std::string& windowsPath,
                                              const InstallerScript& script) {
    lines_.push_back("target=\"$(" + ShellQuote(tool_) + " path " + ShellQuote(windowsPath) +
                     ")\"");
    lines_.push_back("mkdir -p \"$(dirname \"$target\")\"");
    // The quoted delimiter keeps the inner script's $ and backquotes literal. Text() ends in a
    // newline, so the delimiter stands on its own line.
    lines_.push_back("cat > \"$target\" <<'NORVALE_SCRIPT_END'\n" + script.Text() +
                     "NORVALE_SCRIPT_END");
    lines_.push_back("chmod +x \"$target\"");
    return *this;
}

InstallerScript& InstallerScript::RecordArguments(const std::string& linuxFile) {
    // $* joins the script's arguments with spaces into one line.
    lines_.push_back("printf '%s\\n' \"$*\" >> " + ShellQuote(linuxFile));
    return *this;
}

InstallerScript& InstallerScript::ExitWith(int code) {
    lines_.push_back("exit " + std::to_string(code));
    return *this;
}

std::string InstallerScript::Text() const {
    // set -e makes the first failing command end the script with its status.
    std::string text = "#!/bin/sh\nset -e\n";
    for (const std::string& line : lines_) text += line + "\n";
    return text;
}

}  // namespace Quarvel::TestSupport
