// A TLS server context with a self-signed certificate for 127.0.0.1 and localhost, made
// with OpenSSL at run time, so that no key or certificate is ever kept in the tree.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace Quarvel::TestSupport {

struct SslCtxDeleter {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using UniqueSslCtx = std::unique_ptr<SSL_CTX, SslCtxDeleter>;

struct SelfSignedServerContext {
    UniqueSslCtx context;
    std::string certificatePem;
};

// Throws std::runtime_error when OpenSSL fails.
SelfSignedServerContext MakeSelfSignedServerContext();

}  // namespace Quarvel::TestSupport
