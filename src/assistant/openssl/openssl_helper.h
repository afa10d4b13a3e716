// Owners for the OpenSSL objects the crypto helpers use: each frees its object when it goes
// out of scope, so every early return releases what was acquired.
#pragma once

#include <openssl/evp.h>

#include <memory>

namespace Quarvel::Assistant::OpenSSL {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

using EvpPkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using EvpPkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using EvpCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using EvpMdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

}  // namespace Quarvel::Assistant::OpenSSL
