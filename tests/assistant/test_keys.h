// Two 4096-bit RSA key pairs made once per test program by a global test environment:
// generating them is slow, every test of the program shares them.
#pragma once

#include <string>

#include "assistant/openssl/openssl_helper.h"

namespace Quarvel::TestSupport {

struct RsaKeyPair {
    Assistant::OpenSSL::EvpPkey key;  // the private key, which also serves as the public one
    std::string der;                  // PKCS#1 RSAPrivateKey DER, as the installation keeps it
};

// The key the documents are wrapped for.
const RsaKeyPair& ConfigurationKey();
// Another key of the same size.
const RsaKeyPair& OtherKey();

}  // namespace Quarvel::TestSupport
