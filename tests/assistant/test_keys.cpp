/*
 * Provides the two shared RSA key pairs declared in test_keys.h. A global test environment fills
 * them before any test runs, and the accessors hand them out by const reference. Generate makes a
 * 4096-bit key and encodes it as DER, throwing if either step fails. TearDown empties both pairs
 * after the last test.
 */
#include "test_keys.h"

#include <gtest/gtest.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace Quarvel::TestSupport {
namespace {

RsaKeyPair Generate() {
    RsaKeyPair pair;
    pair.key.reset(EVP_RSA_gen(4096u));
    if (!pair.key) throw std::runtime_error("cannot generate a test RSA key");
    // With a null output this call only returns the encoded length. The second call writes into
    // der and advances cursor.
    const int size = i2d_PrivateKey(pair.key.get(), nullptr);
    pair.der.assign(static_cast<std::size_t>(size), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(pair.der.data());
    if (size <= 0 || i2d_PrivateKey(pair.key.get(), &cursor) != size) {
        throw std::runtime_error("cannot encode a test RSA key");
    }
    return pair;
}

// These stay empty until the environment's SetUp, so the accessors are only meaningful inside
// tests.
RsaKeyPair configurationKey;
RsaKeyPair otherKey;

class KeyEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        configurationKey = Generate();
        otherKey = Generate();
    }
    void TearDown() override {
        // Assigning empty pairs releases both keys before the program exits.
        configurationKey = {};
        otherKey = {};
    }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new KeyEnvironment);

}  // namespace

const RsaKeyPair& ConfigurationKey() {
    return configurationKey;
}
const RsaKeyPair& OtherKey() {
    return otherKey;
}

}  // namespace Quarvel::TestSupport
