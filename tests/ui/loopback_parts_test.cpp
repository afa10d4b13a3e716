/*
 * Unit tests for the loopback server's pieces, each checked on its own through a table of cases:
 * the request guard that admits requests by Host, Origin and session cookie, one-time launch
 * codes, random hex tokens, script injection into a page's head, the case-insensitive resource
 * table and URL normalizing. Each table loop tags a failure with the case's name or input, so the
 * failing row can be found.
 */
#include <gtest/gtest.h>

#include <set>

#include "ui/html_inject.h"
#include "ui/launch_codes.h"
#include "ui/request_guard.h"
#include "ui/resource_table.h"
#include "ui/url_normalize.h"

namespace Quarvel::UI {
namespace {

// A 64-character secret. The guard is built with it, and the cookie cases compare against it, so
// any other value of the same length counts as wrong.
const std::string kSecret(64, 'a');

TEST(RequestGuard, AdmitsOnlyTheOwnHostAndOriginWithTheSecret) {
    // Port 4321 is both the port expected in Host and Origin and the suffix of the cookie name. A
    // cookie named for another port is refused even when it carries the right secret.
    const RequestGuard guard(4321, kSecret);
    const std::string cookie = "norvale-session-4321=" + kSecret;
    // fromPage is what FromOwnPage must answer and withSecret what CarriesSecret must answer. The
    // two are checked apart, so a request can carry the secret yet fail the host check ("no
    // host"), or pass it without the secret.
    const struct {
        const char* name;
        HeaderList headers;
        bool fromPage;
        bool withSecret;
    } cases[] = {
        {"page", {{"Host", "127.0.0.1:4321"}, {"Cookie", cookie}}, true, true},
        {"page with origin",
         {{"host", "127.0.0.1:4321"}, {"ORIGIN", "http://127.0.0.1:4321"}, {"Cookie", cookie}},
         true,
         true},
        {"secret among other cookies",
         {{"Host", "127.0.0.1:4321"},
          {"Cookie", "a=b; norvale-session-4321=x; " + cookie + "; c=d"}},
         true,
         true},
        {"no host", {{"Cookie", cookie}}, false, true},
        {"two hosts", {{"Host", "127.0.0.1:4321"}, {"Host", "127.0.0.1:4321"}}, false, false},
        {"rebinding host", {{"Host", "evil.example:4321"}}, false, false},
        {"localhost", {{"Host", "localhost:4321"}}, false, false},
        {"other port", {{"Host", "127.0.0.1:4322"}}, false, false},
        {"foreign origin",
         {{"Host", "127.0.0.1:4321"}, {"Origin", "http://evil.example"}},
         false,
         false},
        {"null origin", {{"Host", "127.0.0.1:4321"}, {"Origin", "null"}}, false, false},
        {"two origins",
         {{"Host", "127.0.0.1:4321"},
          {"Origin", "http://127.0.0.1:4321"},
          {"Origin", "http://evil.example"}},
         false,
         false},
        {"wrong secret",
         {{"Host", "127.0.0.1:4321"}, {"Cookie", "norvale-session-4321=" + std::string(64, 'b')}},
         true,
         false},
        {"secret of another port",
         {{"Host", "127.0.0.1:4321"}, {"Cookie", "norvale-session-1=" + kSecret}},
         true,
         false},
        {"cut secret",
         {{"Host", "127.0.0.1:4321"}, {"Cookie", "norvale-session-4321=aaaa"}},
         true,
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(guard.FromOwnPage(c.headers), c.fromPage) << c.name;
        EXPECT_EQ(guard.CarriesSecret(c.headers), c.withSecret) << c.name;
    }
    // The cookie the server sets is exactly name=secret followed by the Path=/, HttpOnly and
    // SameSite=Strict attributes.
    EXPECT_EQ(guard.SessionCookie(),
              "norvale-session-4321=" + kSecret + "; Path=/; HttpOnly; SameSite=Strict");
}

// Redeem matches the code with case, succeeds only once, and treats the lifetime as exclusive: a
// one-minute code passes at 59 s and fails at exactly 60 s.
TEST(LaunchCode, IsRedeemedOnceAndOnlyBeforeItExpires) {
    const auto start = LaunchCode::Clock::now();
    LaunchCode code("c0de", start, std::chrono::minutes(1));
    EXPECT_FALSE(code.Redeem("c0dE", start));
    EXPECT_FALSE(code.Redeem("", start));
    EXPECT_TRUE(code.Redeem("c0de", start + std::chrono::seconds(59)));
    EXPECT_FALSE(code.Redeem("c0de", start + std::chrono::seconds(59)));

    // A fresh code is needed here, because the first one is already spent.
    LaunchCode late("c0de", start, std::chrono::minutes(1));
    EXPECT_FALSE(late.Redeem("c0de", start + std::chrono::minutes(1)));
}

TEST(RandomToken, GivesDistinctHexOfTheRequestedStrength) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        // The argument counts bytes and the result has two lowercase hex digits per byte, so 16
        // gives 32 characters. The set keeping all 100 entries shows that no draw repeated.
        const std::string token = RandomToken(16);
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(InjectScript, PutsTheScriptFirstInTheHead) {
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<html><head><title>t</title></head></html>",
         "<html><head><script>S</script><title>t</title></head></html>"},
        {"<HTML><HEAD lang=\"zh\"><script>page()</script>",
         "<HTML><HEAD lang=\"zh\"><script>S</script><script>page()</script>"},
        {"<html><header>x</header><head></head>",
         "<html><header>x</header><head><script>S</script></head>"},
        {"<html><body>no head</body></html>",
         "<html><script>S</script><body>no head</body></html>"},
        {"just text", "<script>S</script>just text"},
    };
    // The script goes right after the opening head tag, which is found in any case and with
    // attributes, but not after header, which only starts with "head". Without a head it follows
    // the html tag, and without either it goes at the very start.
    for (const auto& c : cases) EXPECT_EQ(InjectScript(c.html, "S"), c.expected) << c.html;
}

// Case and a leading slash are ignored both when adding and when finding. A type given to Add
// overrides the one inferred from the extension, as for the extensionless 129, and an unknown
// extension gets application/octet-stream.
TEST(ResourceTable, FindsByFolderAndFileWithoutRegardToCase) {
    ResourceTable table;
    table.Add("CSS/Style.css", "body{}");
    table.Add("/index.html", "<html>");
    table.Add("129", "<html>129", "text/html; charset=utf-8");
    table.Add("img/logo.png", "png");
    table.Add("data.bin", "x");
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"/css/style.CSS", "text/css; charset=utf-8"}, {"Index.HTML", "text/html; charset=utf-8"},
        {"/129", "text/html; charset=utf-8"},          {"/IMG/LOGO.png", "image/png"},
        {"data.bin", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        const Resource* found = table.Find(c.path);
        ASSERT_NE(found, nullptr) << c.path;
        EXPECT_EQ(found->contentType, c.type) << c.path;
    }
    // A path must match a whole stored path. A bare file name without its folder is not found, and
    // a ".." segment is not resolved to reach another folder.
    EXPECT_EQ(table.Find("/css/missing.css"), nullptr);
    EXPECT_EQ(table.Find("/style.css"), nullptr);
    EXPECT_EQ(table.Find("/css/../index.html"), nullptr);
}

TEST(NormalizeUrl, CutsTheFragmentLowersAndTurnsPathsIntoFileUrls) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"HTTP://127.0.0.1:5/Index.html#Top", u"http://127.0.0.1:5/index.html"},
        {u"http://a/b#c#d", u"http://a/b#c"},
        {u"res://Norvale.exe/129", u"res://norvale.exe/129"},
        {u"C:\\Program Files\\Norvale\\Page.htm", u"file:///c:/program%20files/norvale/page.htm"},
        {u"\\\\server\\share\\a.htm", u"file://server/share/a.htm"},
        {u"relative/page.html", u"relative/page.html"},
        {u"ÄBC", u"äbc"},
        {u"#", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeUrl(c.in), c.out);
    // A final slash is treated as absent. A drive-letter path is not a URL, while an about:
    // address is.
    EXPECT_TRUE(SameUrlIgnoringTrailingSlash(u"http://a/b/", u"http://a/b"));
    EXPECT_FALSE(SameUrlIgnoringTrailingSlash(u"http://a/b", u"http://a/c"));
    EXPECT_FALSE(PathIsURLW(u"c:\\x"));
    EXPECT_TRUE(PathIsURLW(u"about:blank"));
}

}  // namespace
}  // namespace Quarvel::UI
