// Unwrapping of the protected configuration: Base64 of an RSA key block (PKCS#1 v1.5) holding
// a secret S, followed by the document in AES-256-CBC under key material made from S; the
// first 16 bytes of S are the MD5 digest of the document.
#pragma once

#include <string>
#include <string_view>

namespace Quarvel::Assistant {

enum class UnwrapFailure {
    None,
    NotBase64,
    KeyNotLoaded,
    DecryptionSetup,
    ShorterThanKeyBlock,
    KeyBlock,
    EmptySecret,
    NoBody,
    BodyCipher,
    DigestMismatch,
};

// One line for people (the bank's tool reports it).
std::string_view DescribeUnwrapFailure(UnwrapFailure failure);

// The plain document in plain when the result is None; plain is left empty otherwise.
UnwrapFailure UnwrapConfigurationWithKey(std::string_view text, std::string_view derKey,
                                         std::string& plain);

// The plain document, or the empty text on any failure.
std::string UnwrapConfiguration(std::string_view text, std::string_view derKey);
// With the installation's key file (GetConfigurationKeyFile), read for this call only.
std::string UnwrapConfiguration(std::string_view text);

}  // namespace Quarvel::Assistant
