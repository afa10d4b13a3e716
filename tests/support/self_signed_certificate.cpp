/*
 * Builds a TLS server context in memory. It generates a P-256 EC key and fills in a version 3
 * certificate whose issuer is its own subject. It signs the certificate with that key using
 * SHA-256, loads both into a new SSL_CTX and also returns the certificate as PEM for the client
 * side to trust. The unique_ptr deleters free each OpenSSL object on return and when any Check
 * throws part way.
 */
#include "self_signed_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace Quarvel::TestSupport {

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("self-signed certificate: ") + what);
}

void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are both this certificate, as it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    // A position of -1 appends the extension; X509_add_ext stores its own copy, so ext is freed
    // here whether or not the add succeeded.
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    Check(added == 1, "add extension");
}

}  // namespace

SelfSignedServerContext MakeSelfSignedServerContext() {
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Check(key != nullptr, "key");

    std::unique_ptr<X509, X509Deleter> cert(X509_new());
    Check(cert != nullptr, "certificate");
    // The version field value 2 means X.509 v3, the version that allows the extensions added
    // below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from one hour in the past to one day ahead, so a small clock difference does not make
    // it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");

    SelfSignedServerContext result;
    result.context.reset(SSL_CTX_new(TLS_server_method()));
    Check(result.context != nullptr, "context");
    Check(SSL_CTX_use_certificate(result.context.get(), cert.get()) == 1, "use certificate");
    Check(SSL_CTX_use_PrivateKey(result.context.get(), key.get()) == 1, "use key");
    // Cached sessions carry this id context; 12 is the length of the string.
    SSL_CTX_set_session_id_context(result.context.get(),
                                   reinterpret_cast<const unsigned char*>("norvale-test"), 12);

    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    Check(bio && PEM_write_bio_X509(bio.get(), cert.get()) == 1, "pem");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // A memory BIO's data is not null-terminated, so the returned length bounds the copy.
    result.certificatePem.assign(data, static_cast<std::size_t>(length));
    return result;
}

}  // namespace Quarvel::TestSupport
