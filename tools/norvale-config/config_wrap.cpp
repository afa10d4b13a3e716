/*
 * Builds the protected text of a plain configuration document. WrapConfiguration takes the
 * document's MD5 digest as a 16-byte secret and encrypts that secret with the RSA public key into
 * a key block. It encrypts the document itself with AES-256-CBC under material derived from the
 * same secret, then Base64-encodes the key block followed by the body. Every helper returns an
 * empty string on failure, and WrapConfiguration passes that on as its own failure.
 */
#include "config_wrap.h"

#include <openssl/rsa.h>

#include <climits>

#include "assistant/openssl/cleansed_buffer.h"
#include "assistant/openssl/openssl_helper.h"

namespace Quarvel::ConfigTool {
namespace {

namespace OpenSSL = Assistant::OpenSSL;

// The cipher init reads the first 32 bytes as the key and the first 16 as the IV.
constexpr std::size_t kMaterialSize = 64;

}  // namespace

std::string EncryptKeyBlock(EVP_PKEY* publicKey, std::string_view secret) {
    OpenSSL::EvpPkeyCtx ctx(EVP_PKEY_CTX_new(publicKey, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        return {};
    }
    const auto* in = reinterpret_cast<const unsigned char*>(secret.data());
    std::size_t size = 0;
    // A null output buffer only asks for the needed size; the second call may report fewer bytes,
    // hence the resize below.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, in, secret.size()) <= 0) return {};
    std::string block(size, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(block.data()), &size, in,
                         secret.size()) <= 0) {
        return {};
    }
    block.resize(size);
    return block;
}

std::string EncryptBody(std::string_view document, std::string_view secret) {
    // The INT_MAX bound keeps size plus 32 within the int that EVP_EncryptUpdate takes.
    if (secret.empty() || document.size() > INT_MAX - 32) return {};
    OpenSSL::CleansedBuffer material(kMaterialSize);
    for (std::size_t i = 0; i < kMaterialSize; ++i) {
        // With a 16-byte secret, byte i is secret[i % 16], so bytes 16 to 31 repeat bytes 0 to 15.
        material.Data()[i] = static_cast<unsigned char>(secret[i % secret.size()]);
    }
    OpenSSL::EvpCipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, material.Data(),
                                   material.Data()) <= 0) {
        return {};
    }
    // Padding adds 1 to 16 bytes, so a 100-byte document gives a 112-byte body inside the 132
    // bytes reserved here.
    std::string body(document.size() + 32, '\0');
    auto* out = reinterpret_cast<unsigned char*>(body.data());
    int updated = 0;
    int finished = 0;
    if (EVP_EncryptUpdate(ctx.get(), out, &updated,
                          reinterpret_cast<const unsigned char*>(document.data()),
                          static_cast<int>(document.size())) <= 0 ||
        EVP_EncryptFinal_ex(ctx.get(), out + updated, &finished) <= 0) {
        return {};
    }
    body.resize(static_cast<std::size_t>(updated + finished));
    return body;
}

std::string EncodeBase64(std::string_view bytes) {
    // The bound keeps the encoded length within int; 10 input bytes give (12 / 3) * 4 = 16
    // characters, plus one byte for the terminator EVP_EncodeBlock writes.
    if (bytes.size() > (INT_MAX / 4) * 3 - 3) return {};
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    text.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
    return text;
}

std::string Md5Digest(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) <= 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string WrapConfiguration(std::string_view document, EVP_PKEY* publicKey) {
    const std::string secret = Md5Digest(document);
    if (secret.empty()) return {};
    // Both parts are made before either is checked, and each must be non-empty.
    const std::string keyBlock = EncryptKeyBlock(publicKey, secret);
    const std::string body = EncryptBody(document, secret);
    if (keyBlock.empty() || body.empty()) return {};
    // The key block is as long as the modulus, 512 bytes for a 4096-bit key, and the body follows
    // it directly.
    return EncodeBase64(keyBlock + body);
}

}  // namespace Quarvel::ConfigTool
