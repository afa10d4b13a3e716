/*
 * Builds a throwaway machine for one test: a temporary root holding a machine image folder and a
 * files folder for the test's own data. The constructor makes that image the process's current
 * machine, and the destructor detaches it and deletes the whole root. The proxy helpers write the
 * current user's Internet Settings values through the platform registry calls, so they act on
 * whichever image is current. For that reason they are only meaningful while a ScratchMachine is
 * alive. ReadLinuxFile reads a host file back as raw bytes.
 */
#include "scratch_machine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/environment.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"
#include "platform/registry_api.h"

namespace Quarvel::Network::Testing {

namespace {

constexpr std::u16string_view kInternetSettings =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

}  // namespace

ScratchMachine::ScratchMachine() {
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards the array holds the name of the
    // directory it created. A null return throws before any state is set.
    char pattern[] = "/tmp/norvale-network-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("scratch folder");
    root_ = pattern;
    image_ = root_ / "machine";
    files_ = root_ / "files";
    std::filesystem::create_directories(files_);
    // The directory is set before the reset, so the current machine is rebuilt from the new image.
    // The final CurrentMachine call makes it current before any test code runs.
    Platform::SetMachineDirectory(image_);
    Platform::ResetCurrentMachine();
    Platform::ReseedEnvironment();
    Platform::CurrentMachine();
}

ScratchMachine::~ScratchMachine() {
    // Detaches the image before deleting its files. The error_code overload keeps a failed removal
    // from throwing out of the destructor.
    Platform::ResetCurrentMachine();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::u16string ScratchMachine::WindowsPath(const std::filesystem::path& linuxPath) const {
    return Platform::ToWindowsPath(linuxPath.string());
}

void ScratchMachine::SetIEProxy(std::u16string_view server, std::u16string_view bypass) {
    using namespace Platform;
    RegWriteDword(HKEY_CURRENT_USER, kInternetSettings, u"ProxyEnable", 1);
    RegWriteString(HKEY_CURRENT_USER, kInternetSettings, u"ProxyServer", server);
    // An empty bypass leaves any existing ProxyOverride as it was, which is why the tests call
    // ClearIEProxy between cases.
    if (!bypass.empty()) {
        RegWriteString(HKEY_CURRENT_USER, kInternetSettings, u"ProxyOverride", bypass);
    }
}

void ScratchMachine::SetAutoConfigUrl(std::u16string_view url) {
    Platform::RegWriteString(Platform::HKEY_CURRENT_USER, kInternetSettings, u"AutoConfigURL", url);
}

void ScratchMachine::ClearIEProxy() {
    using namespace Platform;
    // ProxyEnable is set to 0 rather than deleted. The three other values are removed, deleting a
    // value that is absent is harmless since results are ignored, and if the key cannot be opened
    // the deletes are skipped.
    RegWriteDword(HKEY_CURRENT_USER, kInternetSettings, u"ProxyEnable", 0);
    UniqueHKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, KEY_SET_VALUE, key.Put()) ==
        ERROR_SUCCESS) {
        for (const char16_t* value : {u"ProxyServer", u"ProxyOverride", u"AutoConfigURL"}) {
            RegDeleteValueW(key.Get(), value);
        }
    }
}

std::string ReadLinuxFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes exactly as stored, which the tests compare against pattern
    // bytes.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace Quarvel::Network::Testing
