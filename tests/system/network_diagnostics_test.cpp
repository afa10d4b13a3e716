// The network probes against the state of a machine image: proxy flags, the IE cache and
// history, the hosts file, the connection state and reachability of loopback ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "common/last_error.h"
#include "platform/network_state.h"
#include "platform/registry_api.h"
#include "platform/unique_fd.h"
#include "platform/url_cache.h"
#include "platform/windows_layout.h"
#include "system/network_diagnostics.h"
#include "system_fixture.h"

namespace Quarvel::System::Network {
namespace {

using namespace Platform;
using Testing::SystemTest;

// Every proxy and connection test clears or writes this key under HKEY_CURRENT_USER.
constexpr char16_t kInternetSettings[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

class NetworkDiagnosticsTest : public SystemTest {
  protected:
    // Overwrites the image's hosts file through its host path; the name lookups in ResolveHost and
    // CheckUrlConnection are expected to follow it.
    static void WriteHosts(const std::string& text) {
        WriteLinuxFile(LinuxPath(u"C:\\Windows\\System32\\drivers\\etc\\hosts"), text);
    }
};

// Only an auto-configuration URL or a proxy server with ProxyEnable set counts as configured.
// AutoDetect alone does not count, and neither does ProxyServer with ProxyEnable 0.
TEST_F(NetworkDiagnosticsTest, ProxyCountsOnlyForAProxyOrAScript) {
    struct Case {
        const char* what;
        std::map<std::u16string, DWORD> dwords;
        std::map<std::u16string, std::u16string> texts;
        bool configured;
    };
    const Case cases[] = {
        {"nothing set", {}, {}, false},
        {"automatic detection only", {{u"AutoDetect", 1}}, {}, false},
        {"auto-configuration script", {}, {{u"AutoConfigURL", u"http://wpad.example/p.pac"}}, true},
        {"proxy server", {{u"ProxyEnable", 1}}, {{u"ProxyServer", u"proxy.example:8080"}}, true},
        {"proxy server switched off",
         {{u"ProxyEnable", 0}},
         {{u"ProxyServer", u"proxy.example:8080"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty key so the values of the previous case cannot leak in.
        // ERROR_FILE_NOT_FOUND is accepted for a key that does not exist yet.
        const LONG cleared = RegDeleteTreeW(HKEY_CURRENT_USER, kInternetSettings);
        ASSERT_TRUE(cleared == ERROR_SUCCESS || cleared == ERROR_FILE_NOT_FOUND) << cleared;
        for (const auto& [name, value] : c.dwords) {
            ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, kInternetSettings, name, value),
                      ERROR_SUCCESS);
        }
        for (const auto& [name, value] : c.texts) {
            ASSERT_EQ(RegWriteString(HKEY_CURRENT_USER, kInternetSettings, name, value),
                      ERROR_SUCCESS);
        }
        // nullptr asks about the settings just written under kInternetSettings.
        EXPECT_EQ(IsProxyConfigured(nullptr), c.configured);
        // A named connection has no proxy settings of its own on the machine.
        EXPECT_FALSE(IsProxyConfigured(u"Office VPN"));
    }
}

// The cache of a Windows 7 image with one entry of every kind, each with a file.
class IeCacheTest : public NetworkDiagnosticsTest {
  protected:
    // One cache record: the URL it is committed under, its type bits, and the image path of its
    // file.
    struct Entry {
        std::u16string url;
        DWORD type;
        std::u16string file;  // empty: none
    };

    // Every IeCacheTest therefore starts with the six entries already committed. Tests that call
    // UseImage afterwards replace that state.
    void SetUp() override {
        NetworkDiagnosticsTest::SetUp();
        Populate();
    }

    void Populate() {
        // The Win7 x64 layout for user "User" gives the internet cache and cookies folders that
        // the entries point into.
        const WindowsLayout layout = LayoutOf(WindowsRelease::Win7, Architecture::X64, u"User");
        const std::u16string content = layout.internetCache + u"\\Content.IE5\\Q1W2E3R4\\";
        entries_ = {
            {u"http://bank.example/index.html", NORMAL_CACHE_ENTRY, content + u"index[1].htm"},
            {u"http://bank.example/logo.png", NORMAL_CACHE_ENTRY | STICKY_CACHE_ENTRY,
             content + u"logo[1].png"},
            {u"http://bank.example/form.html", EDITED_CACHE_ENTRY, content + u"form[1].htm"},
            {u"http://bank.example/video.mp4", SPARSE_CACHE_ENTRY, content + u"video[1].mp4"},
            {u"Cookie:user@bank.example/", COOKIE_CACHE_ENTRY,
             layout.cookies + u"\\user@bank.example[1].txt"},
            {u"Visited: user@http://bank.example/", URLHISTORY_CACHE_ENTRY, u""},
        };
        for (const Entry& entry : entries_) {
            // The file is written before the commit so that each entry with a path refers to an
            // existing file. The history entry has no file and skips this step.
            if (!entry.file.empty()) WriteLinuxFile(LinuxPath(entry.file), "cached");
            ASSERT_TRUE(CommitUrlCacheEntryW(entry.url, entry.file, entry.type));
        }
    }

    // Gives the URLs in the order the cache lists them; the tests compare that order against
    // entries_ order.
    std::vector<std::u16string> RemainingUrls() {
        std::vector<UrlCacheEntry> entries;
        EXPECT_EQ(ListUrlCacheEntries(&entries), ERROR_SUCCESS);
        std::vector<std::u16string> urls;
        for (const auto& entry : entries) urls.push_back(entry.url);
        return urls;
    }

    std::vector<Entry> entries_;
};

// As the cases show: bit 1 removes the history entry; bit 2 removes the normal, sticky, edited and
// sparse content entries; bit 4 removes sticky, edited, sparse and cookie entries but keeps the
// ordinary one. 3 keeps only the cookie, 7 removes everything, and 0 removes nothing.
TEST_F(IeCacheTest, BitsChooseWhatGoes) {
    struct Case {
        DWORD bits;
        std::vector<std::size_t> kept;  // indexes into entries_
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5}},
        {1, {0, 1, 2, 3, 4}},
        {2, {4, 5}},
        {3, {4}},     // the "iecache" fix: cookies stay
        {4, {0, 5}},  // cookies with sparse, edited and sticky entries, not ordinary ones
        {7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // A fresh image before each case, so entries removed by an earlier case are committed
        // again and the list is not doubled.
        UseImage(WindowsRelease::Win7, Architecture::X64);
        Populate();
        // ClearIeCache returns 0 for every bit combination here.
        EXPECT_EQ(ClearIeCache(c.bits), 0u);
        std::vector<std::u16string> expected;
        for (const std::size_t i : c.kept) expected.push_back(entries_[i].url);
        EXPECT_EQ(RemainingUrls(), expected);
        // A removed entry must take its file with it and a kept entry must leave its file. The
        // history entry has no file to check.
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].file.empty()) continue;
            const bool kept = std::find(c.kept.begin(), c.kept.end(), i) != c.kept.end();
            EXPECT_EQ(std::filesystem::exists(LinuxPath(entries_[i].file)), kept)
                << Utf16ToUtf8(entries_[i].url);
        }
    }
}

TEST_F(IeCacheTest, CacheGroupsAreFlushedWithTheirEntries) {
    // The returned group ID must not be 0.
    const GROUPID group = CreateUrlCacheGroup(0);
    ASSERT_NE(group, 0);
    // An ordinary entry that bit 4 alone would keep goes with its group.
    ASSERT_TRUE(SetUrlCacheEntryGroupW(entries_[0].url, group));
    // Bit 4 alone would keep entries_[0], but it goes because it belongs to the group. Only the
    // history entry is left afterwards.
    EXPECT_EQ(ClearIeCache(4), 0u);
    EXPECT_EQ(RemainingUrls(), std::vector<std::u16string>{entries_[5].url});
    EXPECT_FALSE(std::filesystem::exists(LinuxPath(entries_[0].file)));
    GROUPID next = 0;
    // No group is left after the clear, so the search finds nothing and reports
    // ERROR_NO_MORE_ITEMS.
    EXPECT_EQ(FindFirstUrlCacheGroup(0, CACHEGROUP_SEARCH_ALL, nullptr, 0, &next, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
}

TEST_F(IeCacheTest, EntriesLargerThanTheFirstBufferAreDeletedToo) {
    // Records that need more than 2,048 bytes, first in the walk and in the middle of it.
    const std::u16string longUrl = u"http://bank.example/?" + std::u16string(1500, u'q');
    // This replaces the image that SetUp filled. The empty result below leaves no room for the
    // cookie and history entries that bit 2 keeps.
    UseImage(WindowsRelease::Win7, Architecture::X64);
    // The long entries sit first, third and fourth, with a short one after the first.
    ASSERT_TRUE(CommitUrlCacheEntryW(longUrl + u"1", u"", NORMAL_CACHE_ENTRY));
    ASSERT_TRUE(CommitUrlCacheEntryW(u"http://bank.example/short", u"", NORMAL_CACHE_ENTRY));
    ASSERT_TRUE(CommitUrlCacheEntryW(longUrl + u"2", u"", NORMAL_CACHE_ENTRY));
    ASSERT_TRUE(CommitUrlCacheEntryW(longUrl + u"3", u"", NORMAL_CACHE_ENTRY));
    EXPECT_EQ(ClearIeCache(2), 0u);
    EXPECT_TRUE(RemainingUrls().empty());
}

// A file that cannot be deleted must not stop the walk. Bit 2 still removes entries 1 to 3 and
// returns 0, and entry 0 stays first in the list.
TEST_F(IeCacheTest, AnEntryWhoseFileCannotGoStaysAndTheWalkGoesOn) {
    // A folder in place of the file: the delete fails, the entry is kept.
    const std::filesystem::path blocked = LinuxPath(entries_[0].file);
    std::filesystem::remove(blocked);
    // The nested folder makes the directory non-empty, so it cannot be removed as if it were the
    // cached file.
    std::filesystem::create_directories(blocked / "inner");
    EXPECT_EQ(ClearIeCache(2), 0u);
    const std::vector<std::u16string> remaining = RemainingUrls();
    ASSERT_FALSE(remaining.empty());
    EXPECT_EQ(remaining.front(), entries_[0].url);
    // 3 = entry 0, the cookie and the history entry; the other three content entries are gone.
    EXPECT_EQ(remaining.size(), 3u);  // with the cookie and the history entry
}

TEST_F(NetworkDiagnosticsTest, HostsFileNamesResolveInFileOrder) {
    // CRLF line ends, a comment line, a trailing comment, a tab separator and a bad address are
    // all in one file. The expected results below show that names match regardless of case and
    // that a second name on a line also matches. They also show that the ::1 line and the
    // bad-address line give nothing.
    WriteHosts(
        "# comment line\r\n"
        "10.0.0.1   bank.norvale-test.example   www.norvale-test.example  # trailing\r\n"
        "::1        bank.norvale-test.example\r\n"
        "10.0.0.2\tBANK.Norvale-Test.example\r\n"
        "not-an-address other.norvale-test.example\r\n");
    EXPECT_EQ(ResolveHost("bank.norvale-test.example"),
              (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(ResolveHost("WWW.norvale-test.example"), std::vector<std::string>{"10.0.0.1"});
    // A dotted address that the hosts file names is looked up in reverse: its own address.
    EXPECT_EQ(ResolveHost("10.0.0.2"), std::vector<std::string>{"10.0.0.2"});
}

TEST_F(NetworkDiagnosticsTest, ConnectionStateFollowsTheImageOverride) {
    // 0xFFFF is a sentinel: the check below sees the flags overwritten with 0 when the override is
    // No.
    DWORD flags = 0xFFFF;
    ASSERT_EQ(SetConnectedOverride(ConnectedOverride::No), ERROR_SUCCESS);
    EXPECT_FALSE(IsInternetConnected(&flags));
    EXPECT_EQ(flags, 0u);

    ASSERT_EQ(SetConnectedOverride(ConnectedOverride::Yes), ERROR_SUCCESS);
    EXPECT_TRUE(IsInternetConnected(&flags));
    EXPECT_EQ(flags, INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED);
    // A null flags pointer is accepted.
    EXPECT_TRUE(IsInternetConnected(nullptr));

    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, kInternetSettings, u"ProxyEnable", 1),
              ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(HKEY_CURRENT_USER, kInternetSettings, u"ProxyServer", u"p:3128"),
              ERROR_SUCCESS);
    // Once the proxy settings are on, INTERNET_CONNECTION_PROXY is added to the LAN and configured
    // flags.
    EXPECT_TRUE(IsInternetConnected(&flags));
    EXPECT_EQ(flags,
              INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED | INTERNET_CONNECTION_PROXY);
}

// A listening loopback socket and the port of one that is closed.
class UrlConnectionTest : public NetworkDiagnosticsTest {
  protected:
    void SetUp() override {
        NetworkDiagnosticsTest::SetUp();
        // Kept open for the whole test so openPort_ accepts connections.
        listening_ = Listen(&openPort_);
        // Bound only long enough to learn a free port, then dropped at the end of SetUp, so
        // closedPort_ is the closed port the class comment describes.
        UniqueFd closed = Listen(&closedPort_);
    }

    static UniqueFd Listen(std::uint16_t* port) {
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // The zeroed address leaves port 0, so the kernel picks a free port on 127.0.0.1.
        // getsockname reads that port back, and ntohs converts it to host order.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd.Get(), 4), 0);
        socklen_t length = sizeof address;
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        *port = ntohs(address.sin_port);
        return fd;
    }

    static std::u16string Url(const std::string& host, std::uint16_t port) {
        return Utf8ToUtf16("http://" + host + ":" + std::to_string(port) + "/path?q=1");
    }

    UniqueFd listening_;
    std::uint16_t openPort_ = 0;
    std::uint16_t closedPort_ = 0;
};

TEST_F(UrlConnectionTest, ReachesAnOpenPortByAddressOrHostsName) {
    WriteHosts("127.0.0.1 bank.norvale-test.example\r\n");
    struct Case {
        std::u16string url;
        BOOL reached;
        DWORD error;
    };
    // The cases cover the open port by address and by a hosts-file name, the closed port, an
    // unknown scheme, and text that is not a URL. Each failure expects its own error code.
    const Case cases[] = {
        {Url("127.0.0.1", openPort_), TRUE, 0},
        {Url("bank.norvale-test.example", openPort_), TRUE, 0},
        {Url("127.0.0.1", closedPort_), FALSE, ERROR_INTERNET_CANNOT_CONNECT},
        {u"gopher://127.0.0.1/", FALSE, ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {u"no url at all", FALSE, ERROR_INTERNET_INVALID_URL},
    };
    for (const Case& c : cases) {
        // Cleared before each call so a code left by an earlier case cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(CheckUrlConnection(c.url), c.reached) << Utf16ToUtf8(c.url);
        if (!c.reached) {
            EXPECT_EQ(GetLastError(), c.error) << Utf16ToUtf8(c.url);
        }
    }
}

TEST_F(UrlConnectionTest, AnOfflineMachineReachesNothing) {
    // With the override at No, even the open port fails with ERROR_INTERNET_DISCONNECTED. Setting
    // it back to Auto lets the same URL reach the listener.
    ASSERT_EQ(SetConnectedOverride(ConnectedOverride::No), ERROR_SUCCESS);
    EXPECT_FALSE(CheckUrlConnection(Url("127.0.0.1", openPort_)));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_DISCONNECTED);
    ASSERT_EQ(SetConnectedOverride(ConnectedOverride::Auto), ERROR_SUCCESS);
    EXPECT_TRUE(CheckUrlConnection(Url("127.0.0.1", openPort_)));
}

}  // namespace
}  // namespace Quarvel::System::Network
