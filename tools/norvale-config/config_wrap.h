// The bank's side of the protected configuration: the exact inverse of UnwrapConfiguration.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace Quarvel::ConfigTool {

// RSA PKCS#1 v1.5 encryption of secret with the public key: K bytes, K = the modulus size.
// Empty on failure.
std::string EncryptKeyBlock(EVP_PKEY* publicKey, std::string_view secret);
// AES-256-CBC with PKCS#7 padding under the key material made from secret (S repeated to
// 64 bytes; key = bytes 0-31, IV = bytes 0-15). Empty on failure or for an empty secret.
std::string EncryptBody(std::string_view document, std::string_view secret);
// Standard Base64 in one line, without a line end.
std::string EncodeBase64(std::string_view bytes);
// The 16-byte MD5 digest of the bytes.
std::string Md5Digest(std::string_view bytes);

// The protected text of a plain document: S = MD5(document). Empty on failure.
std::string WrapConfiguration(std::string_view document, EVP_PKEY* publicKey);

}  // namespace Quarvel::ConfigTool
