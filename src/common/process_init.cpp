#include "common/process_init.h"

#include <openssl/evp.h>

#include <string>

#include "platform/environment.h"
#include "platform/file_api.h"

namespace Quarvel {

Mutex& InstanceMutex() {
    static Mutex mutex;
    return mutex;
}

namespace {

void SetAppPath() {
    std::u16string path;
    if (Platform::GetModuleFileNameW(&path) == 0) return;
    // Appending ".." to the program's file leaves its folder.
    Platform::PathAppendW(path, u"..");
    Platform::SetEnvironmentVariableW(u"AppPath", path);
}

void AddCryptoTables() {
    // OpenSSL picks the AES-NI implementation itself when the processor offers it.
    EVP_add_cipher(EVP_aes_256_cbc());
    EVP_add_digest(EVP_md4());
    EVP_add_digest(EVP_md5());
    EVP_add_digest(EVP_sha1());
    EVP_add_digest(EVP_sha256());
}

}  // namespace

HRESULT InitProcess(std::u16string_view mutexName) {
    SetAppPath();
    HRESULT hr = InstanceMutex().Create(mutexName, TRUE, nullptr);
    if (hr == S_FALSE) {
        InstanceMutex().Close();
        hr = HResultFromWin32(ERROR_ALREADY_EXISTS);
    }
    if (Failed(hr)) return hr;
    AddCryptoTables();
    // There is no COM apartment to join on this platform; joining one would give S_OK.
    return S_OK;
}

void UninitProcess() {
    // EVP_cleanup is a no-op since OpenSSL 1.1: the library frees its tables at exit.
    InstanceMutex().Close();
}

}  // namespace Quarvel
