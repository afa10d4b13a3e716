// The configuration key pair on disk: PREFIX.key holds the private key as a PKCS#1
// RSAPrivateKey DER (mode 0600), PREFIX.pub the public key as PEM.
#pragma once

#include <string>

#include "assistant/openssl/cleansed_buffer.h"
#include "assistant/openssl/openssl_helper.h"

namespace Quarvel::ConfigTool {

inline constexpr int kConfigurationKeyBits = 4096;

// Creates both files; refuses to replace existing ones. On failure error says why and no
// file is left behind.
bool GenerateKeyPair(const std::string& prefix, int bits, std::string& error);
// Null with error set when the file holds no RSA public key in PEM form.
Assistant::OpenSSL::EvpPkey LoadPublicKey(const std::string& path, std::string& error);
bool ReadPrivateKeyFile(const std::string& path, Assistant::OpenSSL::CleansedBuffer& der,
                        std::string& error);

}  // namespace Quarvel::ConfigTool
