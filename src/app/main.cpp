// norvale: the main program. Options of this platform come before the Windows command line:
//   --machine DIR   the machine image (else NORVALE_MACHINE, else the default image)
//   --script        the page is a script on standard input and output (JSON lines)
//   --auto-reply    with --script: page calls and message boxes are answered at once
//   --headless      print the page's address instead of opening the desktop browser
//   --answer yes|no message boxes on the terminal, answered as given
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/application_state.h"
#include "app/ostrel_app.h"
#include "platform/machine_image.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: norvale [--machine DIR] [--script [--auto-reply]] [--headless]\n"
                 "               [--answer yes|no] [PAGE]\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    Quarvel::StartOptions options;
    options.arguments.push_back(argv[0]);
    // A restarted instance runs with the same front end as this one.
    std::vector<std::string> frontOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--")) frontOptions.push_back(arg);
        if ((arg == "--machine" || arg == "--answer") && i + 1 < argc) {
            frontOptions.push_back(argv[i + 1]);
        }
        if (arg == "--machine" && i + 1 < argc) {
            Quarvel::Platform::SetMachineDirectory(argv[++i]);
        } else if (arg == "--script") {
            options.front = Quarvel::PageFront::Script;
        } else if (arg == "--auto-reply") {
            options.autoReply = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--answer" && i + 1 < argc) {
            const std::string answer = argv[++i];
            if (answer != "yes" && answer != "no") {
                Usage();
                return 2;
            }
            options.terminalDialogs = true;
            options.answer = answer == "yes" ? Quarvel::UI::TerminalAnswer::Yes
                                             : Quarvel::UI::TerminalAnswer::No;
        } else if (arg == "--help") {
            Usage();
            return 0;
        } else if (arg.starts_with("--")) {
            Usage();
            return 2;
        } else {
            options.arguments.push_back(arg);
        }
    }
    Quarvel::SetRestartOptions(std::move(frontOptions));
    return Quarvel::COstrelApp().InitInstance(options);
}
