// norvale-machine: creates and changes a machine image the way Windows tools and installers
// change a Windows PC.
#include <iostream>

#include "commands.h"
#include "file_version_command.h"
#include "platform/machine_image.h"

namespace Quarvel::MachineTool {
namespace {

constexpr const char* kUsage =
    "usage: norvale-machine [--machine DIR] COMMAND ...\n"
    "\n"
    "  init [--windows xp|7|8.1|10] [--arch x86|x64] [--force]   create an image\n"
    "  reg query|add|delete|import|export ...                    the registry, as reg.exe\n"
    "  path WINPATH                                              the Linux path of a Windows path\n"
    "  file attrib [+h|-h] [+s|-s] [+r|-r] PATH                  file attributes\n"
    "  file version PATH                                         a file's version resource\n"
    "  file mkpe --version A.B.C.D PATH                          a DLL with that version\n"
    "  wsc add|list|clear ...                                    Security Center products\n"
    "  net set --connected yes|no|auto, net dns --server A[:P]   network state, DNS server\n"
    "  cert add|delete|list --store STORE ...                    the user's certificate stores\n"
    "  service add|set|query NAME ...                            services and their run state\n"
    "  reboot                                                    apply pending file renames\n"
    "\n"
    "The image is DIR, else $NORVALE_MACHINE, else $XDG_DATA_HOME/norvale/machine\n"
    "(~/.local/share/norvale/machine). COMMAND --help describes each command.\n";

constexpr const char* kRegUsage =
    "usage: norvale-machine reg query|add|delete|import|export ... (reg OPERATION --help)\n";

}  // namespace

// Dispatches on the first word and gives each operation the rest, so "reg query --help" reaches
// RunRegQuery. The reg-level help is checked only when no operation matched.
int RunReg(const Args& args) {
    // With no operation, the short usage goes to standard error and the exit code is 1.
    if (args.empty()) return std::cerr << kRegUsage, 1;
    const Args rest(args.begin() + 1, args.end());
    const std::string& op = args[0];
    if (SwitchIs(op, "query")) return RunRegQuery(rest);
    if (SwitchIs(op, "add")) return RunRegAdd(rest);
    if (SwitchIs(op, "delete")) return RunRegDelete(rest);
    if (SwitchIs(op, "import")) return RunRegImport(rest);
    if (SwitchIs(op, "export")) return RunRegExport(rest);
    if (WantsHelp(args)) return std::cout << kRegUsage, 0;
    return Fail("reg: unknown operation '" + op + "' (query, add, delete, import, export)");
}

int Main(int argc, char** argv) {
    // The tool acts as a native program, as reg.exe does on a 64-bit Windows.
    Platform::SetProcessIs32Bit(false);
    Args args;
    // --machine is removed wherever it appears, in both the spaced and the = form; every other
    // argument keeps its order in args.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--machine") {
            if (i + 1 >= argc) return Fail("--machine needs a folder");
            Platform::SetMachineDirectory(argv[++i]);
        } else if (arg.rfind("--machine=", 0) == 0) {
            // 10 is the length of "--machine=", so the remainder is the folder.
            Platform::SetMachineDirectory(arg.substr(10));
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty()) return std::cerr << kUsage, 1;
    const std::string command = args[0];
    const Args rest(args.begin() + 1, args.end());
    // Top-level help is checked only on the command word, so "COMMAND --help" reaches that
    // command's own help.
    if (command == "--help" || command == "-h" || command == "help") return std::cout << kUsage, 0;
    // init runs before the image is opened, because it is the command that creates the image.
    if (command == "init") return RunInit(rest);
    // Every other command needs the image; a folder that cannot hold one is reported once.
    if (!Platform::TryCurrentMachine()) {
        return Fail("cannot open the machine image in " +
                    Platform::DefaultMachineDirectory().string());
    }
    if (command == "reg") return RunReg(rest);
    if (command == "path") return RunPath(rest);
    // file version and file mkpe go to their own handler before RunFile, which knows only attrib.
    // The non-empty check keeps rest[0] valid.
    if (command == "file" && !rest.empty() && (rest[0] == "version" || rest[0] == "mkpe")) {
        return RunFileVersion(rest);
    }
    if (command == "file") return RunFile(rest);
    if (command == "reboot") return RunReboot(rest);
    if (command == "cert") return RunCert(rest);
    if (command == "service") return RunService(rest);
    if (command == "wsc") return RunWsc(rest);
    if (command == "net") return RunNet(rest);
    return Fail("unknown command '" + command + "' (see --help)");
}

}  // namespace Quarvel::MachineTool

// The process exit code is whatever the chosen command returns.
int main(int argc, char** argv) {
    return Quarvel::MachineTool::Main(argc, argv);
}
