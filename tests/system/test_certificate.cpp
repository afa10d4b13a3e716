/*
 * Builds self-signed certificates with OpenSSL: a fresh P-256 EC key signs a certificate whose
 * issuer is its own subject, valid for one day from now, and the DER encoding is returned. ToPem
 * re-parses DER into PEM text, and Sha1Hex hashes any bytes to upper-case hex. OpenSSL failures go
 * through Check, which throws, while unique_ptr deleters free the key, certificate and BIO on
 * every path.
 */
#include "test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace Quarvel::Testing {

namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// Empty values add nothing. A length of -1 lets OpenSSL measure the string, and the entry is
// appended at the end as a new RDN.
void AddEntry(X509_NAME* name, const char* field, const std::string& value) {
    if (value.empty()) return;
    Check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                     0) == 1,
          field);
}

}  // namespace

std::vector<std::uint8_t> MakeCertificate(const CertificateSubject& subject, long serial) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
    Check(key != nullptr, "key");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    Check(cert != nullptr, "certificate");
    // The version is zero-based, so 2 marks an X.509 v3 certificate.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    AddEntry(name, "C", "CN");
    AddEntry(name, "O", subject.organization);
    AddEntry(name, "CN", subject.commonName);
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");
    unsigned char* der = nullptr;
    // Given a null buffer, i2d_X509 allocates one; it is copied into the vector and then released
    // with OPENSSL_free.
    const int length = i2d_X509(cert.get(), &der);
    Check(length > 0, "encode");
    std::vector<std::uint8_t> out(der, der + length);
    OPENSSL_free(der);
    return out;
}

std::string ToPem(const std::vector<std::uint8_t>& der) {
    // d2i_X509 advances the pointer it is given, so a copy of data() is passed.
    const unsigned char* p = der.data();
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        d2i_X509(nullptr, &p, static_cast<long>(der.size())), &X509_free);
    Check(cert != nullptr, "decode");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    Check(PEM_write_bio_X509(bio.get(), cert.get()) == 1, "pem");
    char* data = nullptr;
    // The memory BIO's data is not null-terminated, so the returned length bounds the string.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string Sha1Hex(const std::vector<std::uint8_t>& bytes) {
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), hash, &length, EVP_sha1(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        // Three bytes hold two hex digits and the terminator; a 20-byte SHA-1 gives 40 characters.
        std::snprintf(pair, sizeof pair, "%02X", hash[i]);
        hex += pair;
    }
    return hex;
}

}  // namespace Quarvel::Testing
