/*
 * Creates and reads the files of the configuration key pair. GenerateKeyPair makes an RSA key,
 * encodes the private half as DER into a CleansedBuffer and the public half as PEM, then writes
 * PREFIX.key before PREFIX.pub through WriteNewFile. If the second file cannot be written, it
 * removes the first. LoadPublicKey parses a PEM public key and accepts only RSA, while
 * ReadPrivateKeyFile reads the DER bytes unchecked into the caller's buffer, which the commands
 * pass on to the unwrap code.
 */
#include "key_files.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <memory>

#include "tool_io.h"

namespace Quarvel::ConfigTool {
namespace {

namespace OpenSSL = Assistant::OpenSSL;

// Deleter, so that a BIO is freed on every return path.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

// The traditional DER of an RSA key is its PKCS#1 RSAPrivateKey.
bool EncodePrivateKey(EVP_PKEY* key, OpenSSL::CleansedBuffer& der) {
    // With a null output pointer i2d_PrivateKey returns only the needed length; the second call
    // writes through cursor and advances it.
    const int size = i2d_PrivateKey(key, nullptr);
    if (size <= 0) return false;
    der.Bytes().assign(static_cast<std::size_t>(size), '\0');
    unsigned char* cursor = der.Data();
    return i2d_PrivateKey(key, &cursor) == size;
}

bool EncodePublicKey(EVP_PKEY* key, std::string& pem) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) return false;
    char* data = nullptr;
    // The PEM lives in the BIO's memory, so it is copied out before bio is freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    if (size <= 0) return false;
    pem.assign(data, static_cast<std::size_t>(size));
    return true;
}

}  // namespace

bool GenerateKeyPair(const std::string& prefix, int bits, std::string& error) {
    const std::string keyPath = prefix + ".key";
    const std::string pubPath = prefix + ".pub";
    OpenSSL::EvpPkey key(EVP_RSA_gen(static_cast<unsigned>(bits)));
    OpenSSL::CleansedBuffer der;
    std::string pem;
    if (!key || !EncodePrivateKey(key.get(), der) || !EncodePublicKey(key.get(), pem)) {
        error = "cannot generate an RSA key of " + std::to_string(bits) + " bits";
        return false;
    }
    // If PREFIX.key already exists, nothing is written and PREFIX.pub is not tried.
    if (!WriteNewFile(keyPath, der.View(), 0600, error)) return false;
    if (!WriteNewFile(pubPath, pem, 0644, error)) {
        ::unlink(keyPath.c_str());
        return false;
    }
    return true;
}

OpenSSL::EvpPkey LoadPublicKey(const std::string& path, std::string& error) {
    std::string pem;
    if (!ReadInput(path, pem, error)) return {};
    // The BIO reads pem in place; bio is declared after pem and is destroyed first.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    OpenSSL::EvpPkey key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A well-formed PEM key of another type, EC for example, is refused with the same message.
    if (!key || EVP_PKEY_is_a(key.get(), "RSA") != 1) {
        error = path + ": not an RSA public key in PEM form";
        return {};
    }
    return key;
}

bool ReadPrivateKeyFile(const std::string& path, OpenSSL::CleansedBuffer& der, std::string& error) {
    return ReadInput(path, der.Bytes(), error);
}

}  // namespace Quarvel::ConfigTool
