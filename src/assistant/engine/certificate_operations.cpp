/*
 * Searches and fills the user's system certificate stores through the Windows CryptoAPI.
 * FindCertificate walks the certificates whose subject contains the name and lets Accepts compare
 * one subject attribute exactly. AddCertificate imports DER bytes, replacing an existing copy.
 * Each call opens its own store, and the owning wrappers release both the store and the contexts.
 */
#include "assistant/engine/certificate_operations.h"

#include <string>

#include "common/last_error.h"
#include "platform/certificate_store.h"

namespace Quarvel::Assistant {

using namespace Platform;

namespace {

constexpr char kCommonNameOid[] = "2.5.4.3";
constexpr char kOrganizationOid[] = "2.5.4.10";

std::u16string SubjectAttribute(PCCERT_CONTEXT context, const char* oid) {
    // The first call yields the length including the terminator. The second fills the buffer, and
    // the resize drops the terminator, so an absent attribute (length 1) or a zero length gives an
    // empty string.
    const DWORD chars = CertGetNameStringW(context, CERT_NAME_ATTR_TYPE, 0, oid, nullptr, 0);
    std::u16string text(chars, u'\0');
    CertGetNameStringW(context, CERT_NAME_ATTR_TYPE, 0, oid, text.data(), chars);
    text.resize(chars > 0 ? chars - 1 : 0);
    return text;
}

bool Accepts(PCCERT_CONTEXT context, std::u16string_view name, CertificateMatch match) {
    switch (match) {
        case CertificateMatch::CommonName:
            return SubjectAttribute(context, kCommonNameOid) == name;
        case CertificateMatch::Organization:
            return SubjectAttribute(context, kOrganizationOid) == name;
        default:
            return true;
    }
}

}  // namespace

HRESULT FindCertificate(std::u16string_view name, std::u16string_view store,
                        CertificateMatch match) {
    UniqueCertStore opened(CertOpenSystemStoreW(0, store));
    if (!opened.Get()) return E_FAIL;
    // The search finds subjects that contain the name; the exact attribute decides.
    const std::u16string text(name);
    UniqueCertContext found;
    for (;;) {
        // The previous context is released into the call, which frees it and continues the search
        // after it; a null result means no candidate is left.
        found.Reset(CertFindCertificateInStore(opened.Get(), X509_ASN_ENCODING, 0,
                                               CERT_FIND_SUBJECT_STR_W, text.c_str(),
                                               found.Release()));
        if (!found.Get()) return E_FAIL;
        if (Accepts(found.Get(), name, match)) return S_OK;
    }
}

HRESULT AddCertificate(const std::vector<std::uint8_t>& der, std::u16string_view store) {
    UniqueCertStore opened(CertOpenSystemStoreW(0, store));
    if (!opened.Get()) return E_FAIL;
    PCCERT_CONTEXT added = nullptr;
    const BOOL ok = CertAddEncodedCertificateToStore(opened.Get(), X509_ASN_ENCODING, der.data(),
                                                     static_cast<DWORD>(der.size()),
                                                     CERT_STORE_ADD_REPLACE_EXISTING, &added);
    // The error code is taken before the context wrapper is built, so no later call can overwrite
    // it; the wrapper then frees the returned context on either path.
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    UniqueCertContext context(added);
    if (ok) return S_OK;
    return error == ERROR_CANCELLED ? E_ABORT : E_FAIL;
}

}  // namespace Quarvel::Assistant
