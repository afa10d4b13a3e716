/*
 * Carries out CryptoAPI-style certificate-store calls over the current user's registry, using
 * OpenSSL for parsing and SHA-1. Store handles and certificate contexts are heap objects whose
 * addresses are kept in two global sets under one mutex. Each call that takes a handle checks it
 * against its set first, so a closed or unknown pointer fails with ERROR_INVALID_HANDLE. Find
 * walks a store's Certificates sub-keys and pulls the DER record out of each Blob; add writes a
 * Blob built from the SHA-1 hash and the DER bytes. A context carries its own DER copy and
 * thumbprint, which find uses to resume after it and delete uses to name the key.
 */
#include "platform/certificate_store.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"

namespace Quarvel::Platform {

// Holds only the store's name; each call opens the registry key by that name, so an open store
// keeps no registry handle.
struct CertStoreObject {
    std::u16string name;
};

namespace {

constexpr std::u16string_view kStoresKey = u"Software\\Microsoft\\SystemCertificates\\";
constexpr DWORD kHashPropertyId = 3;
constexpr DWORD kCertificateElementId = 32;

// A context and the bytes it points at.
struct CertContextObject : CERT_CONTEXT {
    // Owns the bytes pbCertEncoded points at; it must not change size after NewContext sets that
    // pointer.
    std::vector<BYTE> der;
    std::u16string thumbprint;
};

std::mutex g_mutex;
// Addresses of live objects; membership is the only validity test, so a freed pointer is rejected
// instead of being read.
std::unordered_set<const void*> g_stores;
std::unordered_set<const void*> g_contexts;
// Empty until SetRootCertificateConfirmation is called; an empty callback refuses every new ROOT
// certificate.
RootCertificateConfirmation g_confirmation;

struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using UniqueX509 = std::unique_ptr<X509, X509Deleter>;

// The certificate of DER bytes that hold exactly one.
UniqueX509 Parse(const std::vector<BYTE>& der) {
    const unsigned char* p = der.data();
    UniqueX509 cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    // d2i_X509 advances p past what it decoded; leftover bytes, such as two certificates back to
    // back, reject the whole input.
    if (cert && p != der.data() + der.size()) cert.reset();
    return cert;
}

// Copies the store object out under the lock, so the caller keeps a usable name even if another
// thread closes and deletes the store afterwards.
bool IsStore(HCERTSTORE store, CertStoreObject* out) {
    std::lock_guard lock(g_mutex);
    if (!store || !g_stores.count(store)) return false;
    *out = *store;
    return true;
}

const CertContextObject* AsContext(PCCERT_CONTEXT context) {
    std::lock_guard lock(g_mutex);
    // The downcast holds because only NewContext inserts into g_contexts, and it inserts
    // CertContextObject instances.
    return context && g_contexts.count(context) ? static_cast<const CertContextObject*>(context)
                                                : nullptr;
}

std::u16string CertificatesKey(const std::u16string& store) {
    return std::u16string(kStoresKey) + store + u"\\Certificates";
}

PCCERT_CONTEXT NewContext(HCERTSTORE store, std::vector<BYTE> der, std::u16string thumbprint) {
    auto* context = new CertContextObject();
    context->der = std::move(der);
    context->thumbprint = std::move(thumbprint);
    context->dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    // Set after der is moved in, so the pointer refers to the context's own buffer and not to the
    // moved-from vector.
    context->pbCertEncoded = context->der.data();
    context->cbCertEncoded = static_cast<DWORD>(context->der.size());
    context->hCertStore = store;
    std::lock_guard lock(g_mutex);
    g_contexts.insert(context);
    return context;
}

void PutDword(std::vector<BYTE>* out, DWORD value) {
    // Little-endian: 0x12345678 is written as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<BYTE>(value >> shift));
}

DWORD GetDword(const std::vector<BYTE>& data, std::size_t at) {
    // The top byte is widened to DWORD before the shift, because a byte of 0x80 or more shifted 24
    // places as int would overflow.
    return static_cast<DWORD>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                              static_cast<DWORD>(data[at + 3]) << 24);
}

// Writes the hash record, then the DER record, each a 12-byte header {id, 1, length} plus its
// bytes; a 900-byte certificate gives 12 + 20 + 12 + 900 = 944 bytes.
std::vector<BYTE> SerializeBlob(const std::vector<BYTE>& der) {
    std::vector<BYTE> hash(EVP_MAX_MD_SIZE);
    unsigned int hashLength = 0;
    EVP_Digest(der.data(), der.size(), hash.data(), &hashLength, EVP_sha1(), nullptr);
    hash.resize(hashLength);
    std::vector<BYTE> blob;
    // The cast gives both pairs the same pointer type, which the braced list needs in order to
    // deduce one element type.
    for (const auto& [id, bytes] :
         {std::pair{kHashPropertyId, static_cast<const std::vector<BYTE>*>(&hash)},
          std::pair{kCertificateElementId, &der}}) {
        PutDword(&blob, id);
        PutDword(&blob, 1);
        PutDword(&blob, static_cast<DWORD>(bytes->size()));
        blob.insert(blob.end(), bytes->begin(), bytes->end());
    }
    return blob;
}

// The DER element of a serialized blob; empty when it has none or is cut short.
std::vector<BYTE> CertificateOfBlob(const std::vector<BYTE>& blob) {
    std::size_t at = 0;
    // at never passes blob.size(), because it grows only by a length already checked against the
    // bytes left, so this subtraction cannot wrap; a length too large ends the walk with an empty
    // result.
    while (blob.size() - at >= 12) {
        const DWORD id = GetDword(blob, at);
        const DWORD length = GetDword(blob, at + 8);
        at += 12;
        if (length > blob.size() - at) break;
        if (id == kCertificateElementId) {
            return {blob.begin() + static_cast<std::ptrdiff_t>(at),
                    blob.begin() + static_cast<std::ptrdiff_t>(at + length)};
        }
        at += length;
    }
    return {};
}

bool ReadCertificate(HKEY certificates, const std::u16string& thumbprint, std::vector<BYTE>* der) {
    UniqueHKey key;
    if (RegOpenKeyExW(certificates, thumbprint, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    DWORD size = 0;
    // The first query only learns the size; a value that is missing or not REG_BINARY counts as no
    // certificate.
    if (RegQueryValueExW(key.Get(), u"Blob", &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY) {
        return false;
    }
    std::vector<BYTE> blob(size);
    if (RegQueryValueExW(key.Get(), u"Blob", &type, blob.data(), &size) != ERROR_SUCCESS) {
        return false;
    }
    blob.resize(size);
    *der = CertificateOfBlob(blob);
    return !der->empty();
}

// An attribute value of a name as UTF-16.
std::u16string EntryText(X509_NAME_ENTRY* entry) {
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (length < 0) return {};
    std::u16string text = Utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length)));
    OPENSSL_free(utf8);
    return text;
}

// The subject as the simple name string Windows searches in: the values joined by ", ".
std::u16string SubjectString(X509* cert) {
    X509_NAME* subject = X509_get_subject_name(cert);
    std::u16string text;
    // Values follow the subject's entry order, without attribute names: entries C=US, O=Acme,
    // CN=Acme Root give "US, Acme, Acme Root".
    for (int i = 0; i < X509_NAME_entry_count(subject); ++i) {
        if (i > 0) text += u", ";
        text += EntryText(X509_NAME_get_entry(subject, i));
    }
    return text;
}

std::u16string SubjectAttribute(X509* cert, int nid) {
    X509_NAME* subject = X509_get_subject_name(cert);
    const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    return index < 0 ? std::u16string() : EntryText(X509_NAME_get_entry(subject, index));
}

bool Matches(const std::vector<BYTE>& der, DWORD findType, const void* findPara) {
    // CERT_FIND_ANY matches without parsing, so even bytes OpenSSL rejects are returned.
    if (findType == CERT_FIND_ANY) return true;
    const UniqueX509 cert = Parse(der);
    if (!cert) return false;
    const std::u16string wanted = AsciiLower(static_cast<const char16_t*>(findPara));
    // A substring test, so an empty search text matches every parsable certificate.
    return AsciiLower(SubjectString(cert.get())).find(wanted) != std::u16string::npos;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL FailHr(HRESULT hr) {
    return Fail(static_cast<DWORD>(hr));
}

}  // namespace

void SetRootCertificateConfirmation(RootCertificateConfirmation confirmation) {
    std::lock_guard lock(g_mutex);
    g_confirmation = std::move(confirmation);
}

std::u16string CertificateThumbprint(const std::vector<std::uint8_t>& der) {
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(der.data(), der.size(), hash, &length, EVP_sha1(), nullptr);
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Each hash byte becomes two digits, high nibble first: 0x3A gives "3A", and a 20-byte
        // SHA-1 hash gives 40 characters.
        hex += kDigits[hash[i] >> 4];
        hex += kDigits[hash[i] & 0xF];
    }
    return hex;
}

HCERTSTORE CertOpenSystemStoreW(std::uintptr_t, std::u16string_view storeName) {
    // An empty name, or one with a backslash, could name a key other than a single store's own
    // key, so both are refused as not found.
    if (storeName.empty() || storeName.find(u'\\') != std::u16string_view::npos) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const std::u16string name(storeName);
    UniqueHKey key;
    // The key is opened only to prove that the store exists; the store object keeps just the name.
    if (const LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, std::u16string(kStoresKey) + name, 0,
                                      KEY_READ, key.Put());
        rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return nullptr;
    }
    auto* store = new CertStoreObject{name};
    std::lock_guard lock(g_mutex);
    g_stores.insert(store);
    return store;
}

BOOL CertCloseStore(HCERTSTORE store, DWORD) {
    {
        std::lock_guard lock(g_mutex);
        if (!store || g_stores.erase(store) == 0) return Fail(ERROR_INVALID_HANDLE);
    }
    delete store;
    return TRUE;
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD, DWORD, DWORD findType,
                                          const void* findPara, PCCERT_CONTEXT previous) {
    const CertContextObject* prior = AsContext(previous);
    // The thumbprint is copied before the free below deletes the object; an empty value means
    // starting from the first key.
    const std::u16string after = prior ? prior->thumbprint : std::u16string();
    CertFreeCertificateContext(previous);
    CertStoreObject object;
    if (!IsStore(store, &object)) {
        Fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if ((findType != CERT_FIND_ANY && findType != CERT_FIND_SUBJECT_STR_W) ||
        (findType == CERT_FIND_SUBJECT_STR_W && !findPara)) {
        FailHr(E_INVALIDARG);
        return nullptr;
    }
    UniqueHKey certificates;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CertificatesKey(object.name), 0, KEY_READ,
                      certificates.Put()) == ERROR_SUCCESS) {
        // Sub-keys enumerate in name order, so "behind the previous" is a name comparison.
        std::u16string thumbprint;
        for (DWORD i = 0; RegEnumKeyExW(certificates.Get(), i, &thumbprint) == ERROR_SUCCESS; ++i) {
            // Upper-cased to match the thumbprints kept in contexts, so the comparison with after
            // and the name given to the new context agree.
            thumbprint = AsciiUpper(thumbprint);
            if (!after.empty() && thumbprint <= after) continue;
            std::vector<BYTE> der;
            if (ReadCertificate(certificates.Get(), thumbprint, &der) &&
                Matches(der, findType, findPara)) {
                return NewContext(store, std::move(der), thumbprint);
            }
        }
    }
    FailHr(CRYPT_E_NOT_FOUND);
    return nullptr;
}

DWORD CertGetNameStringW(PCCERT_CONTEXT context, DWORD type, DWORD, const void* typePara,
                         char16_t* name, DWORD nameChars) {
    std::u16string text;
    const CertContextObject* object = AsContext(context);
    // text stays empty for an unknown context, another name type, a null or unknown OID, or an
    // absent attribute, and the call then writes an empty name and returns 1.
    if (object && type == CERT_NAME_ATTR_TYPE && typePara) {
        const int nid = OBJ_txt2nid(static_cast<const char*>(typePara));
        const UniqueX509 cert = Parse(object->der);
        if (cert && nid != NID_undef) text = SubjectAttribute(cert.get(), nid);
    }
    if (!name || nameChars == 0) return static_cast<DWORD>(text.size() + 1);
    // Truncates to fit: a 10-character name with nameChars 5 copies 4 characters plus the
    // terminator and returns 5.
    const std::size_t count = std::min<std::size_t>(text.size(), nameChars - 1);
    std::copy_n(text.begin(), count, name);
    name[count] = u'\0';
    return static_cast<DWORD>(count + 1);
}

BOOL CertAddEncodedCertificateToStore(HCERTSTORE store, DWORD, const BYTE* encoded,
                                      DWORD encodedLength, DWORD disposition,
                                      PCCERT_CONTEXT* added) {
    if (added) *added = nullptr;
    CertStoreObject object;
    if (!IsStore(store, &object)) return Fail(ERROR_INVALID_HANDLE);
    if (disposition != CERT_STORE_ADD_REPLACE_EXISTING || !encoded) return FailHr(E_INVALIDARG);
    std::vector<BYTE> der(encoded, encoded + encodedLength);
    const UniqueX509 cert = Parse(der);
    if (!cert) return FailHr(CRYPT_E_ASN1_BADTAG);
    const std::u16string thumbprint = CertificateThumbprint(der);
    const std::u16string key = CertificatesKey(object.name) + u"\\" + thumbprint;

    UniqueHKey existing;
    // Opened only to learn whether the thumbprint key already exists.
    const bool present =
        RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, existing.Put()) == ERROR_SUCCESS;
    existing.Reset();
    // Only a certificate new to the store asks first; replacing one already present, or adding to
    // any other store, goes ahead without the callback. The name comparison ignores case.
    if (!present && EqualsNoCase(object.name, u"ROOT")) {
        RootCertificateConfirmation confirm;
        {
            std::lock_guard lock(g_mutex);
            // Copied under the lock and called unlocked, so a callback that calls back into these
            // functions does not deadlock on the mutex.
            confirm = g_confirmation;
        }
        std::u16string subject = SubjectAttribute(cert.get(), NID_commonName);
        if (subject.empty()) subject = SubjectAttribute(cert.get(), NID_organizationName);
        if (!confirm || !confirm({subject, thumbprint})) return Fail(ERROR_CANCELLED);
    }
    UniqueHKey target;
    // Opens or creates the thumbprint key; writing Blob over an existing value is what carries out
    // the replace.
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, key, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                              target.Put(), nullptr);
    if (rc == ERROR_SUCCESS) {
        const std::vector<BYTE> blob = SerializeBlob(der);
        rc = RegSetValueExW(target.Get(), u"Blob", REG_BINARY, blob.data(),
                            static_cast<DWORD>(blob.size()));
    }
    if (rc != ERROR_SUCCESS) return Fail(static_cast<DWORD>(rc));
    if (added) *added = NewContext(store, std::move(der), thumbprint);
    return TRUE;
}

BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT context) {
    const CertContextObject* object = AsContext(context);
    if (!object) return FailHr(E_INVALIDARG);
    CertStoreObject store;
    LONG rc = ERROR_INVALID_HANDLE;
    // If the context's store has been closed, nothing is deleted and the error is
    // ERROR_INVALID_HANDLE.
    if (IsStore(object->hCertStore, &store)) {
        rc = RegDeleteTreeW(HKEY_CURRENT_USER,
                            CertificatesKey(store.name) + u"\\" + object->thumbprint);
    }
    // A recognized context is freed whether or not its key was deleted.
    CertFreeCertificateContext(context);
    return rc == ERROR_SUCCESS ? TRUE : Fail(static_cast<DWORD>(rc));
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
    if (!context) return TRUE;
    {
        std::lock_guard lock(g_mutex);
        if (g_contexts.erase(context) == 0) return Fail(ERROR_INVALID_HANDLE);
    }
    // Deleted through its real type, because CERT_CONTEXT has no virtual destructor and the DER
    // vector and thumbprint must be destroyed.
    delete static_cast<const CertContextObject*>(context);
    return TRUE;
}

}  // namespace Quarvel::Platform
