// Feeds arbitrary input to the unwrapping of the protected configuration. The first byte
// picks the form:
//   0: the rest is the protected text itself (Base64 decoding, RSA block, body);
//   1: the next byte is the length of a secret S, the following bytes are S and the body.
//      S is encrypted with the fuzzing key, so that the key material, the AES decryption and
//      the digest check see arbitrary secrets and bodies, which random text never reaches.
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "assistant/base64_codec.h"
#include "assistant/configuration_unwrap.h"
#include "assistant/openssl/openssl_helper.h"
#include "config_wrap.h"

namespace {

struct FuzzKey {
    Quarvel::Assistant::OpenSSL::EvpPkey key;
    std::string der;
};

// 2048 bits rather than the installation's 4096: four times the executions per second, and
// the unwrapping takes the block size from the key either way.
const FuzzKey& Key() {
    static const FuzzKey key = [] {
        FuzzKey made;
        made.key.reset(EVP_RSA_gen(2048u));
        const int size = made.key ? i2d_PrivateKey(made.key.get(), nullptr) : 0;
        if (size <= 0) __builtin_trap();
        made.der.assign(static_cast<std::size_t>(size), '\0');
        auto* cursor = reinterpret_cast<unsigned char*>(made.der.data());
        i2d_PrivateKey(made.key.get(), &cursor);
        return made;
    }();
    return key;
}

void CheckUnwrap(std::string_view text) {
    std::string plain;
    const auto failure = Quarvel::Assistant::UnwrapConfigurationWithKey(text, Key().der, plain);
    // A failure never hands out text. Success may give the empty text: a body that decrypts to
    // nothing matches the digest of the empty document.
    if (failure != Quarvel::Assistant::UnwrapFailure::None && !plain.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Key();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        const std::string decoded = Quarvel::Assistant::Base64Decode(rest);
        if (decoded.size() > rest.size()) __builtin_trap();
        CheckUnwrap(rest);
        return 0;
    }
    if (rest.empty()) return 0;
    const std::size_t secretSize = static_cast<unsigned char>(rest[0]) % 96;
    rest.remove_prefix(1);
    if (rest.size() < secretSize) return 0;
    const std::string keyBlock =
        Quarvel::ConfigTool::EncryptKeyBlock(Key().key.get(), rest.substr(0, secretSize));
    if (keyBlock.empty()) __builtin_trap();
    const std::string body(rest.substr(secretSize));
    CheckUnwrap(Quarvel::ConfigTool::EncodeBase64(keyBlock + body));
    return 0;
}
