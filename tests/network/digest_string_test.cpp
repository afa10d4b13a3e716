// DigestString against the published test vectors of each algorithm.
#include <gtest/gtest.h>

#include "network/file_helpers.h"

namespace Quarvel::Network {
namespace {

TEST(DigestStringTest, MatchesKnownVectors) {
    struct Case {
        std::int32_t algorithm;
        std::string input;
        std::string digest;
    };
    const Case cases[] = {
        // RFC 1320 (MD4), RFC 1321 (MD5), FIPS 180 (SHA-1, SHA-256).
        {kDigestMd4, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {kDigestMd4, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {kDigestMd4, "message digest", "d9130a8164549fe818874806e1c7014b"},
        {kDigestMd5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {kDigestMd5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {kDigestSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {kDigestSha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Bytes, not text: an embedded NUL is digested like any other byte.
        {kDigestMd5, std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DigestString(c.input, c.algorithm), c.digest) << c.algorithm << " " << c.input;
    }
}

TEST(DigestStringTest, UnknownAlgorithmGivesEmptyText) {
    for (const std::int32_t algorithm : {-1, 4, 5, 1000}) {
        EXPECT_EQ(DigestString("abc", algorithm), "") << algorithm;
    }
}

}  // namespace
}  // namespace Quarvel::Network
