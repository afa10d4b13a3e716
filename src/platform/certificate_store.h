// The current user's certificate stores with the CryptoAPI calls' shapes (FALSE or null with
// the last error set; CryptoAPI's errors are HRESULTs). A store is the key
// HKCU\Software\Microsoft\SystemCertificates\<store>; each certificate is its sub-key
// Certificates\<SHA-1 thumbprint, upper-case hex> with the binary value "Blob" in the
// serialized form Windows writes: records {property id, 1, length, bytes} (little-endian
// 32-bit fields), here the SHA-1 hash (id 3) and the DER certificate (id 32).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::Platform {

struct CertStoreObject;
using HCERTSTORE = CertStoreObject*;

struct CERT_CONTEXT {
    DWORD dwCertEncodingType;
    const BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

inline constexpr DWORD X509_ASN_ENCODING = 0x1;
inline constexpr DWORD PKCS_7_ASN_ENCODING = 0x10000;
inline constexpr DWORD CERT_FIND_ANY = 0;
inline constexpr DWORD CERT_FIND_SUBJECT_STR_W = 0x80007;
inline constexpr DWORD CERT_NAME_ATTR_TYPE = 3;
inline constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING = 3;

inline constexpr HRESULT CRYPT_E_NOT_FOUND = static_cast<HRESULT>(0x80092004);
inline constexpr HRESULT CRYPT_E_ASN1_BADTAG = static_cast<HRESULT>(0x8009310B);

// What the machine's confirmation box shows before a new certificate enters the user's ROOT
// store; true when the user accepts it.
struct RootCertificatePrompt {
    std::u16string subject;     // the subject's common name, else its organization
    std::u16string thumbprint;  // SHA-1, upper-case hex
};
using RootCertificateConfirmation = std::function<bool(const RootCertificatePrompt&)>;
// The program sets the box; without one an add is refused (no one could confirm it).
void SetRootCertificateConfirmation(RootCertificateConfirmation confirmation);

// ERROR_FILE_NOT_FOUND when the user has no store of that name.
HCERTSTORE CertOpenSystemStoreW(std::uintptr_t provider, std::u16string_view storeName);
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);

// The next certificate behind previous (which it frees); CRYPT_E_NOT_FOUND at the end.
// CERT_FIND_SUBJECT_STR_W: the subject's attribute values contain the text (const char16_t*,
// NUL-terminated), ignoring case. CERT_FIND_ANY: every certificate.
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encoding, DWORD findFlags,
                                          DWORD findType, const void* findPara,
                                          PCCERT_CONTEXT previous);
// CERT_NAME_ATTR_TYPE with an OID (const char*, "2.5.4.3"): the first subject attribute of
// that type. Returns the characters written including the terminator (1 for an empty
// name); with a null buffer, the characters needed.
DWORD CertGetNameStringW(PCCERT_CONTEXT context, DWORD type, DWORD flags, const void* typePara,
                         char16_t* name, DWORD nameChars);
// CERT_STORE_ADD_REPLACE_EXISTING only. A certificate new to the ROOT store asks first;
// a refusal is ERROR_CANCELLED.
BOOL CertAddEncodedCertificateToStore(HCERTSTORE store, DWORD encoding, const BYTE* encoded,
                                      DWORD encodedLength, DWORD disposition,
                                      PCCERT_CONTEXT* added);
BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT context);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);

// The SHA-1 thumbprint of DER bytes, upper-case hex.
std::u16string CertificateThumbprint(const std::vector<std::uint8_t>& der);

class UniqueCertStore {
  public:
    UniqueCertStore() = default;
    explicit UniqueCertStore(HCERTSTORE store) : store_(store) {}
    UniqueCertStore(const UniqueCertStore&) = delete;
    UniqueCertStore& operator=(const UniqueCertStore&) = delete;
    ~UniqueCertStore() {
        if (store_) CertCloseStore(store_, 0);
    }
    HCERTSTORE Get() const { return store_; }

  private:
    HCERTSTORE store_ = nullptr;
};

class UniqueCertContext {
  public:
    UniqueCertContext() = default;
    explicit UniqueCertContext(PCCERT_CONTEXT context) : context_(context) {}
    UniqueCertContext(const UniqueCertContext&) = delete;
    UniqueCertContext& operator=(const UniqueCertContext&) = delete;
    ~UniqueCertContext() { CertFreeCertificateContext(context_); }
    PCCERT_CONTEXT Get() const { return context_; }
    // Hands the context to a call that frees it (the previous of a find).
    PCCERT_CONTEXT Release() {
        PCCERT_CONTEXT context = context_;
        context_ = nullptr;
        return context;
    }
    void Reset(PCCERT_CONTEXT context) {
        CertFreeCertificateContext(context_);
        context_ = context;
    }

  private:
    PCCERT_CONTEXT context_ = nullptr;
};

}  // namespace Quarvel::Platform
