// A test host on the loopback transport: the dialog with the test commands, serving the files
// of a page folder. Prints {"url": launch address, "port": n} on one line, then runs until the
// page quits it or its standard input closes.
// Options: --page DIR (required), --launch-lifetime-ms N, --idle-timeout-s N, --answer yes|no.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "test_commands.h"
#include "ui/cbs_dialog.h"
#include "ui/loopback_transport.h"
#include "ui/message_loop.h"
#include "ui/terminal_dialogs.h"

#include <glib-unix.h>

using namespace Quarvel::UI;

namespace {

// Adds every file under `dir` to the table, named by its path below `root`.
void AddFolder(ResourceTable& table, const std::string& root, const std::string& relative) {
    const std::string dir = relative.empty() ? root : root + "/" + relative;
    DIR* handle = opendir(dir.c_str());
    if (handle == nullptr) return;
    while (const dirent* entry = readdir(handle)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info {};
        if (stat((root + "/" + path).c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            AddFolder(table, root, path);
        } else {
            std::ifstream file(root + "/" + path, std::ios::binary);
            std::ostringstream bytes;
            bytes << file.rdbuf();
            table.Add(path, bytes.str());
        }
    }
    closedir(handle);
}

}  // namespace

int main(int argc, char** argv) {
    std::string pageDir;
    LoopbackOptions options;
    TerminalAnswer answer = TerminalAnswer::No;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--page") {
            pageDir = value;
        } else if (flag == "--launch-lifetime-ms") {
            options.launchCodeLifetime = std::chrono::milliseconds(std::atoll(value));
        } else if (flag == "--idle-timeout-s") {
            options.idleTimeout = std::chrono::seconds(std::atoll(value));
        } else if (flag == "--answer") {
            answer = std::strcmp(value, "yes") == 0 ? TerminalAnswer::Yes : TerminalAnswer::No;
        }
    }
    if (pageDir.empty()) {
        std::fprintf(stderr, "usage: %s --page DIR [options]\n", argv[0]);
        return 2;
    }
    ResourceTable resources;
    AddFolder(resources, pageDir, "");
    SetDialogs(std::make_shared<TerminalDialogs>(answer));

    BSDialogInfo info;
    info.htmlResourceName = u"index.html";
    info.commandCallback = Test::RunTestCommand;
    auto* dialog = static_cast<CBSDialog*>(CreateBSDialog(&info));
    LoopbackTransport transport(std::move(resources), options);
    transport.Attach(dialog);
    std::cout << "{\"url\":\"" << transport.LaunchUrl() << "\",\"port\":" << transport.Port() << "}"
              << std::endl;

    g_unix_fd_add(
        STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint fd, GIOCondition, gpointer) -> gboolean {
            char buffer[256];
            if (read(fd, buffer, sizeof buffer) > 0) return G_SOURCE_CONTINUE;
            PostQuitMessage(0);
            return G_SOURCE_REMOVE;
        },
        nullptr);
    RunMessageLoop();
    DestroyBSDialog(dialog);
    return 0;
}
