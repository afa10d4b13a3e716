// MoveFileOver: puts a new file in the place of one that may be in use.
#include "common/last_error.h"
#include "network/file_helpers.h"
#include "platform/file_api.h"

namespace Quarvel::Network {

using namespace Platform;

HRESULT MoveFileOver(std::u16string_view source, std::u16string_view target) {
    if (!PathFileExistsW(source)) return E_FAIL;
    if (PathFileExistsW(target) && !DeleteFileW(target)) {
        // In use: a file that cannot be deleted can still be renamed.
        const std::u16string old = std::u16string(target) + u".old";
        DeleteFileW(old);
        if (!MoveFileW(target, old)) {
            // The target is still there at the restart, so the queued move must replace it.
            MoveFileExW(source, target, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
            return S_FALSE;
        }
        MoveFileExW(old, std::nullopt, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    return MoveFileW(source, target) ? S_OK : HResultFromWin32(GetLastError());
}

}  // namespace Quarvel::Network
