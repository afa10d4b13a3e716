// DigestString and DigestFile through OpenSSL's EVP interface.
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "network/file_helpers.h"
#include "platform/file_api.h"

namespace Quarvel::Network {

namespace {

constexpr std::size_t kFileChunk = 256 * 1024;

// The digests by algorithm number, fetched once. OpenSSL 3 keeps MD4 in its legacy provider,
// which is loaded into a library context of its own so that the default context stays as the
// rest of the program set it up.
class DigestTable {
  public:
    DigestTable() {
        legacyContext_ = OSSL_LIB_CTX_new();
        if (legacyContext_ != nullptr) {
            legacy_ = OSSL_PROVIDER_load(legacyContext_, "legacy");
            digests_[kDigestMd4] = EVP_MD_fetch(legacyContext_, "MD4", nullptr);
        }
        digests_[kDigestMd5] = EVP_MD_fetch(nullptr, "MD5", nullptr);
        digests_[kDigestSha1] = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        digests_[kDigestSha256] = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    }
    ~DigestTable() {
        for (EVP_MD* digest : digests_) EVP_MD_free(digest);
        if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
        OSSL_LIB_CTX_free(legacyContext_);
    }
    DigestTable(const DigestTable&) = delete;
    DigestTable& operator=(const DigestTable&) = delete;

    // Null for a number outside the table or a digest OpenSSL cannot provide.
    const EVP_MD* Find(std::int32_t algorithm) const {
        return algorithm >= 0 && algorithm < static_cast<std::int32_t>(digests_.size())
                   ? digests_[algorithm]
                   : nullptr;
    }

  private:
    OSSL_LIB_CTX* legacyContext_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    std::array<EVP_MD*, 4> digests_{};
};

const EVP_MD* FindDigest(std::int32_t algorithm) {
    static const DigestTable table;
    return table.Find(algorithm);
}

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using UniqueMdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

UniqueMdCtx StartDigest(std::int32_t algorithm) {
    const EVP_MD* digest = FindDigest(algorithm);
    if (digest == nullptr) return nullptr;
    UniqueMdCtx context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex2(context.get(), digest, nullptr) != 1) return nullptr;
    return context;
}

// Two lower-case hex digits per byte, or empty when the digest cannot be finished.
std::string FinishDigest(EVP_MD_CTX* context) {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, value, &length) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[value[i] >> 4];
        hex += kHex[value[i] & 0xF];
    }
    return hex;
}

}  // namespace

std::string DigestString(std::string_view bytes, std::int32_t algorithm) {
    UniqueMdCtx context = StartDigest(algorithm);
    if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return {};
    return FinishDigest(context.get());
}

std::string DigestFile(std::u16string_view path, std::int32_t algorithm) {
    using namespace Platform;
    UniqueMdCtx context = StartDigest(algorithm);
    if (!context) return {};
    UniqueHandle file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    std::int64_t size = 0;
    if (!file.Valid() || !GetFileSizeEx(file.Get(), &size)) return {};
    // The file streams through one buffer, so its size does not matter.
    std::vector<char> buffer(kFileChunk);
    for (std::uint64_t done = 0; done < static_cast<std::uint64_t>(size);) {
        const auto want = static_cast<DWORD>(std::min<std::uint64_t>(buffer.size(), size - done));
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffer.data(), want, &got) || got == 0 ||
            EVP_DigestUpdate(context.get(), buffer.data(), got) != 1) {
            return {};
        }
        done += got;
    }
    return FinishDigest(context.get());
}

}  // namespace Quarvel::Network
