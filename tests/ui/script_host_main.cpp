// A test host on the script transport: the dialog with the test commands, its page on
// standard input and output. Options: --auto-reply, --answer yes|no.
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <memory>

#include "test_commands.h"
#include "ui/cbs_dialog.h"
#include "ui/message_loop.h"
#include "ui/script_transport.h"
#include "ui/terminal_dialogs.h"

using namespace Quarvel::UI;

int main(int argc, char** argv) {
    // With SIGPIPE ignored, writing to a pipe the test has closed fails with an error instead of
    // killing the host.
    std::signal(SIGPIPE, SIG_IGN);
    ScriptTransportOptions options;
    bool scriptDialogs = true;
    TerminalAnswer answer = TerminalAnswer::No;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--auto-reply") == 0) {
            options.autoReply = true;
        } else if (std::strcmp(argv[i], "--answer") == 0 && i + 1 < argc) {
            scriptDialogs = false;
            answer = std::strcmp(argv[++i], "yes") == 0 ? TerminalAnswer::Yes : TerminalAnswer::No;
        }
    }
    ScriptTransport transport(STDIN_FILENO, STDOUT_FILENO, options);
    SetDialogs(scriptDialogs ? transport.Dialogs() : std::make_shared<TerminalDialogs>(answer));

    BSDialogInfo info;
    info.commandCallback = Test::RunTestCommand;
    // The cast is needed because transport.Attach takes the concrete dialog type.
    auto* dialog = static_cast<CBSDialog*>(CreateBSDialog(&info));
    transport.Attach(dialog);
    // The loop returns once the transport ends it; the protocol test shows that closing standard
    // input does this.
    RunMessageLoop();
    DestroyBSDialog(dialog);
    // The exit line carries QuitExitCode and is written after the dialog is destroyed. The process
    // itself always returns 0.
    transport.WriteExit(QuitExitCode());
    return 0;
}
