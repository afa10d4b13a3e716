// network_write_file_child MACHINE_DIR WINDOWS_PATH MEBIBYTES: writes that many MiB with
// WriteStringToFile on that machine, after telling its parent "W" on standard output, so that
// the parent can kill it in the middle of the write.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/text_convert.h"
#include "network/file_helpers.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    Quarvel::Platform::SetMachineDirectory(argv[1]);
    const std::string bytes(std::strtoull(argv[3], nullptr, 10) << 20, 'N');
    if (write(STDOUT_FILENO, "W", 1) != 1) return 1;
    const Quarvel::HRESULT result = Quarvel::Network::WriteStringToFile(
        Quarvel::Utf8ToUtf16(argv[2]), bytes, Quarvel::Platform::FILE_ATTRIBUTE_NORMAL);
    return result == Quarvel::S_OK ? 0 : 1;
}
