/*
 * Runs the main program from start to end. It reads the page number, initializes the process under
 * the assistant mutex, connects the machine prompts and sets feature switches from the
 * installation. It then builds either the script or the loopback front, chooses the dialogs,
 * creates the page dialog and runs the message loop until quit. After the loop the dialog pointer
 * in the shared state is cleared before the dialog is destroyed, so connection checks stop
 * reaching it. With the script front, the exit code is written last.
 */
#include "app/ostrel_app.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/application_state.h"
#include "app/host_commands.h"
#include "app/installation_settings.h"
#include "app/machine_prompts.h"
#include "app/url_probe.h"
#include "assistant/configuration_key.h"
#include "common/feature_switches.h"
#include "common/process_init.h"
#include "ui/cbs_dialog.h"
#include "ui/dialogs.h"
#include "ui/loopback_transport.h"
#include "ui/message_loop.h"
#include "ui/script_transport.h"
#include "ui/string_resources.h"

extern char** environ;

namespace Quarvel {

namespace {

constexpr std::uint32_t kStartupProbeTimeoutMs = 15000;
constexpr int kTitleStringId = 102;
constexpr int kHtmlResourceId = 129;

// The bank's site and the configuration key come from the installation.
void ApplyInstallationSettings(const InstallationSettings& settings) {
    if (!settings.configKeyFile.empty()) {
        Assistant::SetConfigurationKeyFile(settings.configKeyFile);
    }
    if (settings.relaxCertificateChecks) SetFeatureSwitch(kSwitchRelaxCertificates, 1);
}

void OpenInDesktopBrowser(const std::string& url) {
    char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH. Only a failure to start is reported; xdg-open's own exit status
    // is not awaited.
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "norvale: cannot start the desktop browser; open %s\n", url.c_str());
    }
}

}  // namespace

int COstrelApp::InitInstance(const StartOptions& options) {
    // The common controls and the control container of the Windows framework have no
    // counterpart here: the page is the whole interface.
    std::vector<const char*> argv;
    for (const auto& argument : options.arguments) argv.push_back(argument.c_str());
    // The vector holds no closing null, which is enough because only a count of exactly 2 makes
    // argv[1] be read.
    ReadPageNumberArgument(static_cast<int>(argv.size()), argv.data());

    // On failure the function returns before any transport or dialog exists, and UninitProcess is
    // not reached.
    if (Failed(InitProcess(kAssistantMutexName))) return 0;
    ConnectMachinePrompts();

    SetFeatureSwitch(kSwitchDownloadBesideProgram, 1);
    SetFeatureSwitch(kSwitchCachedConfiguration, 1);
    const InstallationSettings settings = ReadInstallationSettings();
    ApplyInstallationSettings(settings);
    // Any nonzero probe result turns on protected configuration, and start-up can wait up to 15 s
    // here.
    if (ProbeUrl(settings.publicSiteUrl, kStartupProbeTimeoutMs) != 0) {
        SetFeatureSwitch(kSwitchProtectedConfiguration, 1);
    }

    std::unique_ptr<UI::ScriptTransport> script;
    std::unique_ptr<UI::LoopbackTransport> loopback;
    if (options.front == PageFront::Script) {
        script = std::make_unique<UI::ScriptTransport>(
            STDIN_FILENO, STDOUT_FILENO, UI::ScriptTransportOptions{options.autoReply});
    } else {
        loopback = std::make_unique<UI::LoopbackTransport>(ProgramResources());
    }
    // Terminal dialogs serve the loopback front always, and the script front only with --answer;
    // otherwise the script transport answers the boxes.
    if (options.terminalDialogs || !script) {
        UI::SetDialogs(std::make_shared<UI::TerminalDialogs>(options.answer));
    } else {
        UI::SetDialogs(script->Dialogs());
    }

    const std::u16string title = UI::LoadStringResource(kTitleStringId);
    UI::BSDialogInfo info;
    info.title = title.c_str();
    info.captionStyle = false;
    info.width = 480;
    info.height = 412;
    info.htmlResourceId = kHtmlResourceId;
    info.commandCallback = HandleHostCommand;
    auto* dialog = static_cast<UI::CBSDialog*>(UI::CreateBSDialog(&info));
    // The pointer is stored even when null, so connection checks then find no dialog to call.
    App().openDialogWindow = dialog;
    if (dialog != nullptr) {
        if (script) {
            script->Attach(dialog);
        } else {
            loopback->Attach(dialog);
            if (options.headless) {
                std::printf("%s\n", loopback->LaunchUrl().c_str());
                // The flush makes the address reach a reader of standard output before the message
                // loop blocks.
                std::fflush(stdout);
            } else {
                OpenInDesktopBrowser(loopback->LaunchUrl());
            }
        }
        dialog->ShowWindow(UI::SW_SHOW);
        UI::RunMessageLoop();
        App().openDialogWindow = nullptr;
        UI::DestroyBSDialog(dialog);
    }
    UninitProcess();
    if (script) script->WriteExit(UI::QuitExitCode());
    return 0;
}

}  // namespace Quarvel
