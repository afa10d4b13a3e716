// norvale-machine cert: the user's certificate stores, as an administrator changes them.
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/certificate_store.h"

namespace Quarvel::MachineTool {

using namespace Platform;

namespace {

constexpr const char* kUsage =
    "usage: norvale-machine cert add --store ROOT|CA|MY FILE\n"
    "       norvale-machine cert delete --store STORE --thumbprint HEX\n"
    "       norvale-machine cert list --store STORE [--json]\n"
    "FILE is a certificate in PEM or DER. Adding to ROOT does not ask: the tool acts as the\n"
    "administrator.\n";

// ParseOptions fills this from the arguments after the operation. Every operation uses store in
// its messages, add uses file, delete uses thumbprint and list uses json.
struct Options {
    std::string store;
    std::string thumbprint;
    std::string file;
    bool json = false;
};

// An option takes its value from the next argument and the first bare argument becomes the file. A
// second bare argument, an unknown --option, or an option at the end with no value is rejected.
// Success needs --store and an error string that is still empty, so the caller must pass an empty
// one.
bool ParseOptions(const Args& args, Options* options, std::string* error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "--store" || arg == "--thumbprint") && i + 1 < args.size()) {
            (arg == "--store" ? options->store : options->thumbprint) = args[++i];
        } else if (arg == "--json") {
            options->json = true;
        } else if (options->file.empty() && !arg.starts_with("--")) {
            options->file = arg;
        } else {
            *error = "unexpected argument '" + arg + "'";
            return false;
        }
    }
    if (options->store.empty()) *error = "needs --store";
    return error->empty();
}

struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using UniqueX509 = std::unique_ptr<X509, X509Deleter>;

// The DER bytes of a PEM or DER file; empty when it holds no certificate.
std::vector<BYTE> ReadCertificateFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Without a PEM header the whole file is taken as DER without checks. A missing or unreadable
    // file yields no bytes, and so an empty result.
    if (bytes.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        return {bytes.begin(), bytes.end()};
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), &BIO_free);
    UniqueX509 cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) return {};
    unsigned char* der = nullptr;
    // With a null output pointer, i2d_X509 allocates the buffer itself, so it is released with
    // OPENSSL_free after being copied.
    const int length = i2d_X509(cert.get(), &der);
    if (length <= 0) return {};
    std::vector<BYTE> out(der, der + length);
    OPENSSL_free(der);
    return out;
}

// Returns the subject attribute named by the OID in UTF-8, read into a fixed buffer of 512 UTF-16
// units.
std::string Attribute(PCCERT_CONTEXT context, const char* oid) {
    char16_t text[512];
    CertGetNameStringW(context, CERT_NAME_ATTR_TYPE, 0, oid, text, 512);
    return Utf16ToUtf8(text);
}

std::string TimeText(const ASN1_TIME* time) {
    std::tm tm = {};
    // An unparsable time gives an empty string. Otherwise the time is written in the
    // YYYY-MM-DDTHH:MM:SSZ form, 20 characters, well inside the 32-byte buffer.
    if (ASN1_TIME_to_tm(time, &tm) != 1) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Names and thumbprint come from the store's context. Serial and validity come from parsing the
// encoded bytes with OpenSSL and are missing from the entry when that parse fails, which is why
// List reads them with defaults.
nlohmann::json Describe(PCCERT_CONTEXT context) {
    const std::vector<BYTE> der(context->pbCertEncoded,
                                context->pbCertEncoded + context->cbCertEncoded);
    nlohmann::json entry = {{"organization", Attribute(context, "2.5.4.10")},
                            {"commonName", Attribute(context, "2.5.4.3")},
                            {"thumbprint", Utf16ToUtf8(CertificateThumbprint(der))}};
    const unsigned char* p = der.data();
    UniqueX509 cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (cert) {
        std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(
            ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr), &BN_free);
        // The serial is printed as hexadecimal; if either conversion fails the field is an empty
        // string.
        char* hex = serial ? BN_bn2hex(serial.get()) : nullptr;
        entry["serial"] = hex ? hex : "";
        OPENSSL_free(hex);
        entry["notBefore"] = TimeText(X509_get0_notBefore(cert.get()));
        entry["notAfter"] = TimeText(X509_get0_notAfter(cert.get()));
    }
    return entry;
}

std::string ErrorText(DWORD error) {
    char text[16];
    // Eight upper-case hex digits: error 5 becomes 0x00000005, ten characters plus the terminator
    // within 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", error);
    return text;
}

int Add(const Options& options, UniqueCertStore& store) {
    if (options.file.empty()) return Fail("cert add: expects a certificate file");
    const std::vector<BYTE> der = ReadCertificateFile(options.file);
    if (der.empty()) return Fail("cert add: no certificate in " + options.file);
    // Every root-store confirmation prompt is answered yes, so adding to ROOT never waits for a
    // user.
    SetRootCertificateConfirmation([](const RootCertificatePrompt&) { return true; });
    PCCERT_CONTEXT added = nullptr;
    // CERT_STORE_ADD_REPLACE_EXISTING makes adding a certificate that is already there replace it
    // instead of failing.
    if (!CertAddEncodedCertificateToStore(store.Get(), X509_ASN_ENCODING, der.data(),
                                          static_cast<DWORD>(der.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, &added)) {
        return Fail("cert add: cannot add " + options.file + " (" + ErrorText(GetLastError()) +
                    ")");
    }
    UniqueCertContext context(added);
    std::cout << "Added " << Utf16ToUtf8(CertificateThumbprint(der)) << " to " << options.store
              << "\n";
    return 0;
}

int Delete(const Options& options, UniqueCertStore& store) {
    if (options.thumbprint.empty()) return Fail("cert delete: needs --thumbprint");
    // The typed hex is uppercased before the exact comparison below, so it matches thumbprints
    // that CertificateThumbprint renders in upper case, whatever case the user typed.
    const std::u16string wanted = AsciiUpper(Utf8ToUtf16(options.thumbprint));
    UniqueCertContext found;
    for (;;) {
        // Release hands the previous match back to the search so it continues after that
        // certificate. The loop ends when the search returns null with nothing matched.
        found.Reset(CertFindCertificateInStore(store.Get(), X509_ASN_ENCODING, 0, CERT_FIND_ANY,
                                               nullptr, found.Release()));
        if (!found.Get()) return Fail("cert delete: no certificate " + options.thumbprint);
        const std::vector<BYTE> der(found.Get()->pbCertEncoded,
                                    found.Get()->pbCertEncoded + found.Get()->cbCertEncoded);
        if (CertificateThumbprint(der) == wanted) break;
    }
    // Ownership of the matched context passes to the delete call, so the wrapper no longer holds
    // it.
    if (!CertDeleteCertificateFromStore(found.Release())) {
        return Fail("cert delete: cannot delete (" + ErrorText(GetLastError()) + ")");
    }
    std::cout << "Deleted " << Utf16ToUtf8(wanted) << " from " << options.store << "\n";
    return 0;
}

int List(const Options& options, UniqueCertStore& store) {
    nlohmann::json list = nlohmann::json::array();
    UniqueCertContext found;
    for (;;) {
        // Same enumeration as in Delete: each call continues after the released previous context,
        // and a null result ends the walk.
        found.Reset(CertFindCertificateInStore(store.Get(), X509_ASN_ENCODING, 0, CERT_FIND_ANY,
                                               nullptr, found.Release()));
        if (!found.Get()) break;
        list.push_back(Describe(found.Get()));
    }
    if (options.json) {
        std::cout << list.dump(2) << "\n";
        return 0;
    }
    // In text mode an empty store prints a notice; with --json it prints an empty array instead.
    if (list.empty()) std::cout << "No certificates in " << options.store << ".\n";
    for (const auto& entry : list) {
        std::cout << entry["thumbprint"].get<std::string>() << "\n"
                  << "  organization: " << entry["organization"].get<std::string>() << "\n"
                  << "  common name:  " << entry["commonName"].get<std::string>() << "\n"
                  << "  serial:       " << entry.value("serial", "") << "\n"
                  << "  valid:        " << entry.value("notBefore", "") << " to "
                  << entry.value("notAfter", "") << "\n";
    }
    return 0;
}

}  // namespace

int RunCert(const Args& args) {
    // Help is checked before anything else. No arguments at all prints the usage to standard error
    // with exit code 1.
    if (WantsHelp(args)) return std::cout << kUsage, 0;
    if (args.empty()) return std::cerr << kUsage, 1;
    const std::string& op = args[0];
    Options options;
    std::string error;
    // The operation is the first argument and the options are parsed from the rest, so --store is
    // demanded even before an unknown operation is reported.
    if (!ParseOptions(Args(args.begin() + 1, args.end()), &options, &error)) {
        return Fail("cert " + op + ": " + error + " (see cert --help)");
    }
    // The store is opened by its system name, such as ROOT, CA or MY, before the operation is
    // chosen, and every operation works on this one handle.
    UniqueCertStore store(CertOpenSystemStoreW(0, Utf8ToUtf16(options.store)));
    if (!store.Get()) return Fail("cert " + op + ": no store " + options.store);
    if (op == "add") return Add(options, store);
    if (op == "delete") return Delete(options, store);
    if (op == "list") return List(options, store);
    return Fail("cert: unknown operation '" + op + "' (add, delete, list)");
}

}  // namespace Quarvel::MachineTool
