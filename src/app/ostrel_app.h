// COstrelApp: the application object, which runs the whole life of the main program.
#pragma once

#include <string>
#include <vector>

#include "ui/resource_table.h"
#include "ui/terminal_dialogs.h"

namespace Quarvel {

// How the page reaches the host in this run.
enum class PageFront {
    Script,    // JSON lines on standard input and output (--script)
    Loopback,  // the page over HTTP on 127.0.0.1, opened in the desktop browser
};

struct StartOptions {
    PageFront front = PageFront::Loopback;
    bool autoReply = false;  // --auto-reply: the script's page calls answered at once
    bool headless = false;   // --headless: print the page's address instead of opening it
    bool terminalDialogs = false;
    UI::TerminalAnswer answer = UI::TerminalAnswer::No;
    // The command line as Windows would split it: the program, then its arguments.
    std::vector<std::string> arguments;
};

class COstrelApp {
  public:
    // Runs start-up, the message loop and the end; returns the process's exit code (0, also
    // for a second instance, which ends silently).
    int InitInstance(const StartOptions& options);
};

// The page and its files, as the program carries them.
UI::ResourceTable ProgramResources();

}  // namespace Quarvel
