/*
 * Checks that GetCachePath places the cached configuration copy in the Content.IE5 folder below
 * the Internet cache folder. The file is named by the hex MD5 of the URL's UTF-8 bytes plus
 * ".mdc". The second URL has non-ASCII characters, so the UTF-16 to UTF-8 conversion takes part in
 * the hash.
 */
#include "assistant/configuration_cache.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "support/temporary_machine.h"

namespace Quarvel::Assistant {
namespace {

TEST(GetCachePathTest, NamesTheCopyByTheMd5OfTheUrlInContentIE5) {
    TestSupport::TemporaryMachine machine;
    std::u16string cache;
    ASSERT_TRUE(Platform::SHGetSpecialFolderPathW(&cache, Platform::CSIDL_INTERNET_CACHE, TRUE));
    struct Case {
        std::u16string url;
        std::u16string name;  // md5sum of the URL's UTF-8
    };
    const Case cases[] = {
        {u"https://config.bank.example/assistant/items.xml",
         u"31db35c467f6dfd8d2e6613dec528dc6.mdc"},
        {u"http://bank.example/\u914D\u7F6E.xml", u"578ffe60c4f8c0db5a0720f98e5b44ba.mdc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetCachePath(c.url), cache + u"\\Content.IE5\\" + c.name);
    }
}

}  // namespace
}  // namespace Quarvel::Assistant
