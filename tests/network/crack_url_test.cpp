// WinHttpCrackUrl into fixed caller buffers, as the agent splits absolute URLs.
#include <gtest/gtest.h>

#include "common/last_error.h"
#include "network/winhttp_api.h"

namespace Quarvel::Network {
namespace {

// Holds what one crack produced. On failure only error is set and every text field stays empty.
struct Split {
    DWORD error = ERROR_SUCCESS;
    INTERNET_SCHEME scheme = 0;
    std::u16string host, user, password, path, extra;
    INTERNET_PORT port = 0;
};

// hostChars lets a test shrink the host buffer below its 100 characters. Every length passed in is
// a count of char16_t, not bytes, and the call overwrites it with the length of the part it found.
Split Crack(const std::u16string& url, DWORD hostChars = 100) {
    char16_t scheme[10] = {}, host[100] = {}, user[64] = {}, password[64] = {}, path[512] = {},
             extra[512] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = 10;
    parts.lpszHostName = host;
    parts.dwHostNameLength = hostChars;
    parts.lpszUserName = user;
    parts.dwUserNameLength = 64;
    parts.lpszPassword = password;
    parts.dwPasswordLength = 64;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 512;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = 512;
    Split split;
    // The explicit length means the URL is split exactly as given, whatever follows it in memory.
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        split.error = GetLastError();
        return split;
    }
    split.scheme = parts.nScheme;
    split.port = parts.nPort;
    // After success the lengths count the characters copied, without the terminator, so each
    // assign takes exactly that part.
    split.host.assign(host, parts.dwHostNameLength);
    split.user.assign(user, parts.dwUserNameLength);
    split.password.assign(password, parts.dwPasswordLength);
    split.path.assign(path, parts.dwUrlPathLength);
    split.extra.assign(extra, parts.dwExtraInfoLength);
    return split;
}

TEST(CrackUrlTest, SplitsSchemeHostPortPathAndExtra) {
    struct Case {
        std::u16string url;
        INTERNET_SCHEME scheme;
        std::u16string host;
        INTERNET_PORT port;
        std::u16string path;
        std::u16string extra;
    };
    // The cases show the rules. The scheme is matched without regard to case while the host keeps
    // its case, and a missing port becomes 80 or 443. IPv6 brackets stay in the host. Query and
    // fragment go to extra, and a bare fragment still gets the path "/".
    const Case cases[] = {
        {u"http://bank.example/dir/setup.exe", INTERNET_SCHEME_HTTP, u"bank.example", 80,
         u"/dir/setup.exe", u""},
        {u"HTTPS://Bank.Example/x?a=1#top", INTERNET_SCHEME_HTTPS, u"Bank.Example", 443, u"/x",
         u"?a=1#top"},
        {u"http://127.0.0.1:8080", INTERNET_SCHEME_HTTP, u"127.0.0.1", 8080, u"", u""},
        {u"https://[::1]:8443/v6", INTERNET_SCHEME_HTTPS, u"[::1]", 8443, u"/v6", u""},
        {u"http://h/#frag", INTERNET_SCHEME_HTTP, u"h", 80, u"/", u"#frag"},
    };
    for (const Case& c : cases) {
        const Split split = Crack(c.url);
        ASSERT_EQ(split.error, ERROR_SUCCESS);
        EXPECT_EQ(split.scheme, c.scheme);
        EXPECT_EQ(split.host, c.host);
        EXPECT_EQ(split.port, c.port);
        EXPECT_EQ(split.path, c.path);
        EXPECT_EQ(split.extra, c.extra);
    }
    // User and password come off before the "@" and stay out of the host.
    const Split credentials = Crack(u"http://me:pw@h/p");
    EXPECT_EQ(credentials.user, u"me");
    EXPECT_EQ(credentials.password, u"pw");
    EXPECT_EQ(credentials.host, u"h");
}

TEST(CrackUrlTest, RejectsWhatDoesNotSplitOrFit) {
    // Only http and https are accepted, so ftp and text with no scheme fail alike.
    EXPECT_EQ(Crack(u"ftp://h/x").error, ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    EXPECT_EQ(Crack(u"no scheme").error, ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    // 99999 does not fit a 16-bit port, and "8x" is not a number.
    EXPECT_EQ(Crack(u"http://h:99999/x").error, ERROR_WINHTTP_INVALID_URL);
    EXPECT_EQ(Crack(u"http://h:8x/x").error, ERROR_WINHTTP_INVALID_URL);
    EXPECT_EQ(Crack(u"http:///x").error, ERROR_WINHTTP_INVALID_URL);
    // The host buffer holds 9 characters and the terminator.
    EXPECT_EQ(Crack(u"http://0123456789/x", 10).error, ERROR_INSUFFICIENT_BUFFER);
    // Nine characters plus the terminator fill the ten exactly, so one character fewer than the
    // case above succeeds.
    EXPECT_EQ(Crack(u"http://012345678/x", 10).error, ERROR_SUCCESS);
}

}  // namespace
}  // namespace Quarvel::Network
