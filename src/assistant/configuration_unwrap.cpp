/*
 * Unwraps the protected configuration in steps. The Base64 text is decoded, and its first
 * modulus-sized block is RSA-decrypted into a secret. Repeating the secret gives 64 bytes of AES
 * key material, which decrypt the remainder. The result is accepted only when its MD5 matches the
 * secret's first 16 bytes. The public entry points differ in where the key comes from and in
 * whether the failure reason is returned.
 */
#include "assistant/configuration_unwrap.h"

#include <openssl/rsa.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "assistant/base64_codec.h"
#include "assistant/configuration_key.h"
#include "assistant/openssl/cleansed_buffer.h"
#include "assistant/openssl/openssl_helper.h"
#include "network/file_helpers.h"
#include "platform/file_api.h"

namespace Quarvel::Assistant {
namespace {

using OpenSSL::CleansedBuffer;

constexpr std::size_t kMaterialSize = 64;
constexpr std::size_t kDigestSize = 16;

// The key is a PKCS#1 RSAPrivateKey; OpenSSL 3 marks the RSA-level calls deprecated but
// still provides them, and they read exactly that structure.
OpenSSL::EvpPkey LoadPrivateKey(std::string_view der) {
    // An empty DER, or one too long for the long length argument, loads nothing.
    if (der.empty() || der.size() > LONG_MAX) return {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    struct RsaFree {
        void operator()(RSA* rsa) const { RSA_free(rsa); }
    };
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<RSA, RsaFree> rsa(
        d2i_RSAPrivateKey(nullptr, &cursor, static_cast<long>(der.size())));
    if (!rsa) return {};
    OpenSSL::EvpPkey key(EVP_PKEY_new());
    // set1 takes its own reference to the RSA key, so freeing rsa at the end of the scope leaves
    // key usable.
    if (!key || EVP_PKEY_set1_RSA(key.get(), rsa.get()) <= 0) return {};
#pragma GCC diagnostic pop
    return key;
}

// Decrypts the key block decoded[0, K) into secret. K is the key's modulus size.
UnwrapFailure DecryptKeyBlock(std::string_view decoded, std::string_view derKey,
                              CleansedBuffer& secret, std::size_t& keyBlockSize) {
    OpenSSL::EvpPkey key = LoadPrivateKey(derKey);
    if (!key) return UnwrapFailure::KeyNotLoaded;
    OpenSSL::EvpPkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_ctrl(ctx.get(), EVP_PKEY_RSA, -1, EVP_PKEY_CTRL_RSA_PADDING, RSA_PKCS1_PADDING,
                          nullptr) <= 0) {
        return UnwrapFailure::DecryptionSetup;
    }
    // For an RSA key this is the modulus length in bytes, for example 256 for a 2048-bit key, and
    // it is also the length of the key block.
    const int size = EVP_PKEY_size(key.get());
    if (size <= 0) return UnwrapFailure::DecryptionSetup;
    keyBlockSize = static_cast<std::size_t>(size);
    if (decoded.size() < keyBlockSize) return UnwrapFailure::ShorterThanKeyBlock;
    // One modulus of room bounds any PKCS#1 v1.5 plaintext. Decryption shrinks outputSize to the
    // real secret length, and Truncate applies it before the swap.
    CleansedBuffer output(keyBlockSize);
    std::size_t outputSize = output.Size();
    if (EVP_PKEY_decrypt(ctx.get(), output.Data(), &outputSize,
                         reinterpret_cast<const unsigned char*>(decoded.data()),
                         keyBlockSize) <= 0) {
        return UnwrapFailure::KeyBlock;
    }
    output.Truncate(outputSize);
    secret.Bytes().swap(output.Bytes());
    return UnwrapFailure::None;
}

// AES-256-CBC with PKCS#7 padding; the key is material bytes 0-31, the IV bytes 0-15.
// When the final block does not unpad, what the update
// produced is kept; the digest comparison then rejects it.
UnwrapFailure DecryptBody(std::string_view body, const CleansedBuffer& material,
                          std::string& plain) {
    // The output gets body size plus 32 bytes, two AES blocks of slack, and the total must still
    // fit the int length arguments.
    if (body.size() > INT_MAX - 32) return UnwrapFailure::BodyCipher;
    OpenSSL::EvpCipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_DecryptInit(ctx.get(), EVP_aes_256_cbc(), material.Data(), material.Data()) <= 0) {
        return UnwrapFailure::BodyCipher;
    }
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    std::string output(body.size() + 32, '\0');
    int updated = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(output.data()), &updated,
                          reinterpret_cast<const unsigned char*>(body.data()),
                          static_cast<int>(body.size())) <= 0) {
        return UnwrapFailure::BodyCipher;
    }
    int finished = 0;
    // Example: a 48-byte body gives updated 32, because the last block is held back, and finished
    // between 0 and 15 after unpadding.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(output.data()) + updated,
                            &finished) <= 0) {
        finished = 0;
    }
    output.resize(static_cast<std::size_t>(updated + finished));
    plain = std::move(output);
    return UnwrapFailure::None;
}

// Fails unless a full 16-byte digest was produced. The caller treats a false result as a mismatch.
bool Md5(std::string_view bytes, unsigned char (&digest)[kDigestSize]) {
    OpenSSL::EvpMdCtx ctx(EVP_MD_CTX_new());
    unsigned int length = 0;
    return ctx && EVP_DigestInit(ctx.get(), EVP_md5()) > 0 &&
           EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) > 0 &&
           EVP_DigestFinal(ctx.get(), digest, &length) > 0 && length == kDigestSize;
}

UnwrapFailure UnwrapDecoded(std::string_view decoded, std::string_view derKey, std::string& plain) {
    CleansedBuffer secret;
    std::size_t keyBlockSize = 0;
    if (const auto failure = DecryptKeyBlock(decoded, derKey, secret, keyBlockSize);
        failure != UnwrapFailure::None) {
        return failure;
    }
    // An empty secret cannot be repeated into key material.
    if (secret.Size() == 0) return UnwrapFailure::EmptySecret;

    // Byte i of the material is S[i mod M]; with M >= 64 that is the first 64 bytes of S.
    CleansedBuffer material(kMaterialSize);
    // Example: a 20-byte secret fills the material with S[0..19] three times, then S[0..3].
    for (std::size_t i = 0; i < kMaterialSize; ++i) {
        material.Data()[i] = secret.Data()[i % secret.Size()];
    }

    // Everything behind the key block is the AES body. A decoded text exactly one block long
    // leaves none.
    const std::string_view body = decoded.substr(keyBlockSize);
    if (body.empty()) return UnwrapFailure::NoBody;
    std::string document;
    if (const auto failure = DecryptBody(body, material, document);
        failure != UnwrapFailure::None) {
        return failure;
    }
    // Cleansed as soon as the body is decrypted, before the digest work.
    material.Cleanse();

    unsigned char digest[kDigestSize];
    if (!Md5(document, digest)) return UnwrapFailure::DigestMismatch;
    // A secret shorter than 16 bytes is compared as if zero-padded. Example: a 10-byte secret is
    // matched as its 10 bytes followed by six zero bytes.
    unsigned char expected[kDigestSize] = {};
    std::memcpy(expected, secret.Data(), std::min(secret.Size(), kDigestSize));
    if (std::memcmp(digest, expected, kDigestSize) != 0) return UnwrapFailure::DigestMismatch;
    plain = std::move(document);
    return UnwrapFailure::None;
}

}  // namespace

std::string_view DescribeUnwrapFailure(UnwrapFailure failure) {
    switch (failure) {
        case UnwrapFailure::None:
            return "unwrapped";
        case UnwrapFailure::NotBase64:
            return "the text is not Base64 in one piece";
        case UnwrapFailure::KeyNotLoaded:
            return "the private key cannot be loaded (not a PKCS#1 RSAPrivateKey DER)";
        case UnwrapFailure::DecryptionSetup:
            return "RSA decryption cannot be set up with this key";
        case UnwrapFailure::ShorterThanKeyBlock:
            return "the data is shorter than the key block";
        case UnwrapFailure::KeyBlock:
            return "the key block does not decrypt with this key";
        case UnwrapFailure::EmptySecret:
            return "the key block holds an empty secret";
        case UnwrapFailure::NoBody:
            return "there is no body behind the key block";
        case UnwrapFailure::BodyCipher:
            return "the body does not decrypt";
        case UnwrapFailure::DigestMismatch:
            return "the document does not match the digest in the key block";
    }
    // Reached only for values outside the enumerators, since every enumerator returns above.
    return "unknown failure";
}

UnwrapFailure UnwrapConfigurationWithKey(std::string_view text, std::string_view derKey,
                                         std::string& plain) {
    // Cleared first so that every failure leaves plain empty, because UnwrapDecoded writes plain
    // only on success.
    plain.clear();
    const std::string decoded = Base64Decode(text);
    // Base64Decode gives the empty text both for malformed input and for empty input, so both
    // report NotBase64.
    if (decoded.empty()) return UnwrapFailure::NotBase64;
    return UnwrapDecoded(decoded, derKey, plain);
}

std::string UnwrapConfiguration(std::string_view text, std::string_view derKey) {
    std::string plain;
    // The failure reason is dropped; an empty result is the only sign of failure.
    UnwrapConfigurationWithKey(text, derKey, plain);
    return plain;
}

std::string UnwrapConfiguration(std::string_view text) {
    // Decoding comes first, so input that is not Base64 never causes the key file to be read.
    const std::string decoded = Base64Decode(text);
    if (decoded.empty()) return {};
    CleansedBuffer der;
    // The key DER is read into a CleansedBuffer for this call only. A negative HRESULT from the
    // read gives the empty text.
    if (Network::ReadFileToString(GetConfigurationKeyFile(), der.Bytes(),
                                  Platform::FILE_ATTRIBUTE_NORMAL) < 0) {
        return {};
    }
    std::string plain;
    UnwrapDecoded(decoded, der.View(), plain);
    return plain;
}

}  // namespace Quarvel::Assistant
