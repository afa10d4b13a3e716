// The process-wide state of the application object that commands read and write: the page
// number, the network state, the open-dialog window, and the end of the
// program.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/bs_dialog.h"

namespace Quarvel {

// 2: the bank's public site answered; 1: only the intranet configuration server; 0: none.
enum NetworkState : std::int32_t { kNetworkNone = 0, kNetworkIntranet = 1, kNetworkPublic = 2 };

struct ApplicationState {
    std::int32_t pageNumber = 0;
    std::atomic<std::int32_t> networkState{kNetworkPublic};
    // The one dialog's interface, null until the dialog exists.
    std::atomic<UI::IBSDialog*> openDialogWindow{nullptr};
};

ApplicationState& App();

// Closes the single-instance mutex, quits the message loop and clears the running flag.
void ExitApplication();
// As ExitApplication, after starting the program file again (the new instance passes the
// single-instance check because the mutex is closed first) with the options set below.
void RestartApplication();
// This platform's options (front end, image, answers) that a restarted instance is given, so
// that it comes up where this one ran; never the page number.
void SetRestartOptions(std::vector<std::string> options);

// The page number from a command line of exactly one argument (a non-number gives 0);
// otherwise the page number is left as it is.
void ReadPageNumberArgument(int argc, const char* const* argv);

}  // namespace Quarvel
