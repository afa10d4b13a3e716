/*
 * Holds the fixed list of five CFCA certificates and loads each one's bytes from a folder that can
 * be overridden at run time. The folder setting is shared state guarded by a mutex, so it may be
 * set and read from different threads. LoadCfcaCertificate reads the folder on every call, accepts
 * PEM or DER files and returns DER.
 */
#include "assistant/engine/cfca_certificates.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "platform/environment.h"
#include "platform/file_api.h"

namespace Quarvel::Assistant {

namespace {

constexpr CfcaCertificate kCertificates[] = {
    {u"CFCA Root CA", u"ROOT", "cfca-root-ca.pem"},
    {u"CFCA Policy CA", u"CA", "cfca-policy-ca.pem"},
    {u"CFCA Operation CA", u"CA", "cfca-operation-ca.pem"},
    {u"CFCA Operation CA1", u"CA", "cfca-operation-ca1.pem"},
    {u"CFCA Operation CA2", u"CA", "cfca-operation-ca2.pem"},
};

std::mutex g_folderLock;
std::filesystem::path g_folder;

// The program's folder as the machine names it.
std::filesystem::path ProgramFolder() {
    std::u16string program;
    if (Platform::GetModuleFileNameW(&program) == 0) return {};
    const auto linuxPath = Platform::ToLinuxPath(program);
    // When the program's path or its conversion fails, the folder is empty, and the default
    // becomes the relative path "cfca".
    return linuxPath ? std::filesystem::path(*linuxPath).parent_path() : std::filesystem::path();
}

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

}  // namespace

std::span<const CfcaCertificate> CfcaCertificates() {
    return kCertificates;
}

void SetCfcaCertificateFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_folderLock);
    g_folder = folder;
}

std::filesystem::path CfcaCertificateFolder() {
    std::lock_guard lock(g_folderLock);
    return g_folder.empty() ? ProgramFolder() / "cfca" : g_folder;
}

std::vector<std::uint8_t> LoadCfcaCertificate(const CfcaCertificate& certificate) {
    std::ifstream in(CfcaCertificateFolder() / certificate.file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A missing or unreadable file reads as no bytes.
    if (bytes.empty()) return {};
    std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    // PEM is tried first. A file that is not PEM is parsed again as raw DER, using a copy of the
    // pointer because d2i_X509 advances it.
    std::unique_ptr<X509, X509Free> parsed(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!parsed) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        parsed.reset(d2i_X509(nullptr, &data, static_cast<long>(bytes.size())));
    }
    if (!parsed) return {};
    unsigned char* der = nullptr;
    // With a null output pointer, i2d_X509 allocates the buffer itself; OPENSSL_free releases it
    // once its bytes are copied. Re-encoding yields DER for either input form.
    const int length = i2d_X509(parsed.get(), &der);
    if (length <= 0) return {};
    std::vector<std::uint8_t> result(der, der + length);
    OPENSSL_free(der);
    return result;
}

}  // namespace Quarvel::Assistant
