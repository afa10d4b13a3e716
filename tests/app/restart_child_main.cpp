// A program that starts like the assistant and, on its first run, restarts itself. Each run
// records in the folder given by NORVALE_RESTART_LOG whether its single-instance check passed.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/application_state.h"
#include "common/process_init.h"
#include "common/text_convert.h"
#include "ui/message_loop.h"

int main() {
    const char* log = std::getenv("NORVALE_RESTART_LOG");
    if (log == nullptr) return 2;
    const std::u16string mutex = Quarvel::Utf8ToUtf16(std::string("norvale-restart-") + log);
    const Quarvel::HRESULT hr = Quarvel::InitProcess(mutex);
    const bool restarted = std::getenv("NORVALE_RESTARTED") != nullptr;
    // Written beside and renamed, so that the test never reads a record half written.
    const std::string record = std::string(log) + (restarted ? "/second" : "/first");
    std::ofstream(record + ".tmp") << (Quarvel::Succeeded(hr) ? "started" : "refused");
    std::filesystem::rename(record + ".tmp", record);
    if (Quarvel::Failed(hr)) return 0;
    if (!restarted) {
        ::setenv("NORVALE_RESTARTED", "1", 1);
        Quarvel::RestartApplication();
        Quarvel::UI::RunMessageLoop();
    }
    Quarvel::UninitProcess();
    return 0;
}
