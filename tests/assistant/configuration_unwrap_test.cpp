/*
 * Tests the assistant's unwrapping of a protected configuration. Such a text is the Base64 of a
 * 512-byte key block, encrypted with the RSA configuration key, followed by the document encrypted
 * under a secret S. The ConfigTool helpers build these texts either whole, through
 * WrapConfiguration, or piece by piece from a chosen S, so that the key-block contents can be
 * varied. UnwrapConfigurationWithKey reports an UnwrapFailure and fills an output string, while
 * UnwrapConfiguration returns only the text. The tests cover round trips, how S becomes key
 * material, that every failure leaves the output empty, and how trailing line ends are handled.
 */
#include "assistant/configuration_unwrap.h"

#include <gtest/gtest.h>

#include <string>

#include "config_wrap.h"
#include "test_keys.h"

namespace Quarvel::Assistant {
namespace {

using ConfigTool::EncodeBase64;
using ConfigTool::EncryptBody;
using ConfigTool::EncryptKeyBlock;
using ConfigTool::Md5Digest;
using ConfigTool::WrapConfiguration;
using TestSupport::ConfigurationKey;
using TestSupport::OtherKey;

// A 4096-bit RSA key encrypts to exactly 512 bytes, so the body begins at this offset of the
// decoded binary form.
constexpr std::size_t kKeyBlockSize = 512;

const std::string kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<checkitems><data name="bank_url">https://www.bank.example/</data><item name="a"/></checkitems>)";

// The binary form for a secret S chosen by the test.
std::string BinaryForm(std::string_view document, std::string_view secret) {
    // The key block comes first and the body follows, which is the split that unwrapping makes at
    // kKeyBlockSize.
    return EncryptKeyBlock(ConfigurationKey().key.get(), secret) + EncryptBody(document, secret);
}

// Always uses the configuration key's DER, so the tests that vary only S need not repeat the key.
UnwrapFailure Unwrap(std::string_view text, std::string& plain) {
    return UnwrapConfigurationWithKey(text, ConfigurationKey().der, plain);
}

TEST(UnwrapConfigurationTest, TheToolsWrappingUnwrapsToTheDocument) {
    // Numbered item elements are appended until at least 200000 bytes exist, which gives a body of
    // many thousands of cipher blocks.
    std::string large;
    for (int i = 0; large.size() < 200000; ++i)
        large += "<item name=\"" + std::to_string(i) + "\"/>";
    // Edge cases are a one-byte document, an exact block, and bytes including NULs. The NULs are
    // kept only because the std::string is built with an explicit length of 9.
    const std::string documents[] = {
        kDocument,
        "x",
        "0123456789abcdef",  // exactly one cipher block: PKCS#7 adds a whole block
        std::string("\0\xFF\0binary", 9),
        large,
    };
    for (const auto& document : documents) {
        const std::string text = WrapConfiguration(document, ConfigurationKey().key.get());
        ASSERT_FALSE(text.empty());
        // The wrapped text must be one line, with no CR or LF anywhere, not even at the end.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(UnwrapConfiguration(text, ConfigurationKey().der), document)
            << "document of " << document.size() << " bytes";
    }
}

TEST(UnwrapConfigurationTest, TheKeyMaterialRepeatsTheSecret) {
    // S begins with the document's digest; anything may follow it.
    struct Case {
        const char* name;
        std::string secret;
    };
    // S always starts with the 16-byte digest of kDocument, and the cases vary its length M. As
    // the case names state, byte i of the 64 key bytes is S[i mod M]: M = 20 repeats S three times
    // plus 4 bytes, and M = 100 keeps only its first 64.
    const std::string digest = Md5Digest(kDocument);
    const Case cases[] = {
        {"M = 16", digest},
        {"M = 20: byte i is S[i mod 20]", digest + "abcd"},
        {"M = 64", digest + std::string(48, 'k')},
        {"M = 100: the first 64 bytes", digest + std::string(84, 'z')},
    };
    // Each S must unwrap without failure and yield kDocument byte for byte.
    for (const auto& c : cases) {
        std::string plain;
        EXPECT_EQ(Unwrap(EncodeBase64(BinaryForm(kDocument, c.secret)), plain), UnwrapFailure::None)
            << c.name;
        EXPECT_EQ(plain, kDocument) << c.name;
    }
}

TEST(UnwrapConfigurationTest, EveryFailureGivesTheEmptyText) {
    // S is the digest of kDocument itself, which is the S that a successful unwrap requires.
    const std::string good = BinaryForm(kDocument, Md5Digest(kDocument));
    // Guarantees that offsets past the key block exist for the flipped-byte cases.
    ASSERT_GT(good.size(), kKeyBlockSize);
    // Flips the low bit of one byte of the binary form before Base64 encoding, so the damage lands
    // in the ciphertext and not in the Base64 layer.
    auto flipped = [&](std::size_t offset) {
        std::string bytes = good;
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
        return EncodeBase64(bytes);
    };
    const std::string otherDocument = "<checkitems><item name=\"other\"/></checkitems>";
    struct Case {
        const char* name;
        std::string text;
        std::string key;
        UnwrapFailure failure;
    };
    // Empty text counts as NotBase64. A 300-byte prefix is ShorterThanKeyBlock, while exactly 512
    // bytes gives NoBody. Cutting 5 bytes leaves a body that is not a multiple of 16, and this is
    // still reported as DigestMismatch. An 8-byte S cannot hold the 16-byte digest. The empty-S
    // case reuses good's body behind a freshly encrypted empty key block.
    const Case cases[] = {
        {"empty text", "", ConfigurationKey().der, UnwrapFailure::NotBase64},
        {"not Base64", kDocument, ConfigurationKey().der, UnwrapFailure::NotBase64},
        {"key that is not DER", EncodeBase64(good), "not a key", UnwrapFailure::KeyNotLoaded},
        {"no key", EncodeBase64(good), "", UnwrapFailure::KeyNotLoaded},
        {"shorter than the key block", EncodeBase64(good.substr(0, 300)), ConfigurationKey().der,
         UnwrapFailure::ShorterThanKeyBlock},
        {"only the key block", EncodeBase64(good.substr(0, kKeyBlockSize)), ConfigurationKey().der,
         UnwrapFailure::NoBody},
        {"flipped byte in the first body block", flipped(kKeyBlockSize + 3), ConfigurationKey().der,
         UnwrapFailure::DigestMismatch},
        {"flipped byte in the last body block", flipped(good.size() - 1), ConfigurationKey().der,
         UnwrapFailure::DigestMismatch},
        {"body cut inside a block", EncodeBase64(good.substr(0, good.size() - 5)),
         ConfigurationKey().der, UnwrapFailure::DigestMismatch},
        {"body of another document under the first's S",
         EncodeBase64(EncryptKeyBlock(ConfigurationKey().key.get(), Md5Digest(kDocument)) +
                      EncryptBody(otherDocument, Md5Digest(kDocument))),
         ConfigurationKey().der, UnwrapFailure::DigestMismatch},
        {"S shorter than the digest", EncodeBase64(BinaryForm(kDocument, "12345678")),
         ConfigurationKey().der, UnwrapFailure::DigestMismatch},
        {"empty S",
         EncodeBase64(EncryptKeyBlock(ConfigurationKey().key.get(), "") +
                      good.substr(kKeyBlockSize)),
         ConfigurationKey().der, UnwrapFailure::EmptySecret},
    };
    for (const auto& c : cases) {
        // Starting from "stale" proves that a failure clears the output parameter instead of
        // leaving it untouched.
        std::string plain = "stale";
        EXPECT_EQ(UnwrapConfigurationWithKey(c.text, c.key, plain), c.failure) << c.name;
        EXPECT_EQ(plain, "") << c.name;
        // The convenience form must return the empty text for exactly the same inputs.
        EXPECT_EQ(UnwrapConfiguration(c.text, c.key), "") << c.name;
    }
}

// An unwrap with the other key, or with one key-block byte flipped, must fail and still clear the
// output. Only "not None" is checked, because which check catches it varies from run to run.
TEST(UnwrapConfigurationTest, AWrongKeyOrAFlippedByteInTheKeyBlockFails) {
    const std::string binary = BinaryForm(kDocument, Md5Digest(kDocument));
    std::string plain = "stale";
    // Whether the padding check or the digest catches these depends on the random bytes.
    EXPECT_NE(UnwrapConfigurationWithKey(EncodeBase64(binary), OtherKey().der, plain),
              UnwrapFailure::None);
    EXPECT_EQ(plain, "");
    // Covers the first, a middle and the last byte of the key block, flipping the high bit with
    // 0x80.
    for (const std::size_t offset : {std::size_t{0}, std::size_t{200}, kKeyBlockSize - 1}) {
        std::string damaged = binary;
        damaged[offset] = static_cast<char>(damaged[offset] ^ 0x80);
        plain = "stale";
        EXPECT_NE(UnwrapConfigurationWithKey(EncodeBase64(damaged), ConfigurationKey().der, plain),
                  UnwrapFailure::None)
            << "offset " << offset;
        EXPECT_EQ(plain, "");
    }
}

TEST(UnwrapConfigurationTest, ALineBreakAfterThePaddingSpoilsTheText) {
    // 20 bytes encrypt to two blocks: 512 + 32 bytes, whose Base64 ends in "==".
    const std::string padded = "<checkitems a='1'/>\n";
    const std::string paddedText = WrapConfiguration(padded, ConfigurationKey().key.get());
    ASSERT_TRUE(paddedText.ends_with("=="));
    EXPECT_EQ(UnwrapConfiguration(paddedText, ConfigurationKey().der), padded);
    // After "==", a LF or a CRLF is no longer trimmed, and the text then fails to unwrap.
    EXPECT_EQ(UnwrapConfiguration(paddedText + "\n", ConfigurationKey().der), "");
    EXPECT_EQ(UnwrapConfiguration(paddedText + "\r\n", ConfigurationKey().der), "");

    // 5 bytes encrypt to one block: 528 bytes, no padding; the trailing line end is trimmed.
    const std::string unpadded = "<a/>\n";
    // 528 is divisible by 3, so the Base64 has no "=" and a trailing LF is accepted.
    const std::string unpaddedText = WrapConfiguration(unpadded, ConfigurationKey().key.get());
    ASSERT_NE(unpaddedText.back(), '=');
    EXPECT_EQ(UnwrapConfiguration(unpaddedText + "\n", ConfigurationKey().der), unpadded);
}

}  // namespace
}  // namespace Quarvel::Assistant
