// The proxy a WinHTTP proxy setting picks for a request, and the auto-config scripts that can
// be evaluated without a script engine.
#include "network/proxy_rules.h"

#include <gtest/gtest.h>

#include "network/pac_script.h"

namespace Quarvel::Network::detail {
namespace {

// A named-proxy setting with an optional bypass list.
ProxySetting Named(std::u16string proxy, std::u16string bypass = u"") {
    return ProxySetting{WINHTTP_ACCESS_TYPE_NAMED_PROXY, std::move(proxy), std::move(bypass)};
}

TEST(ProxyRulesTest, PicksTheEntryForTheScheme) {
    struct Case {
        ProxySetting setting;
        bool secure;
        std::string expected;
    };
    // A bare host:port serves both schemes, and a missing port becomes 80. A "scheme=" entry
    // serves only that scheme, and an entry without one is the fallback. SOCKS entries, NO_PROXY
    // and DEFAULT_PROXY all give empty text, meaning a direct connection. The proxy is always
    // written back as an http URL.
    const Case cases[] = {
        {Named(u"proxy.corp:3128"), false, "http://proxy.corp:3128"},
        {Named(u"proxy.corp:3128"), true, "http://proxy.corp:3128"},
        {Named(u"proxy.corp"), false, "http://proxy.corp:80"},
        {Named(u"http://proxy.corp:8080"), false, "http://proxy.corp:8080"},
        {Named(u"http=web:1;https=tls:2"), false, "http://web:1"},
        {Named(u"http=web:1;https=tls:2"), true, "http://tls:2"},
        {Named(u"ftp=f:1 generic:9"), true, "http://generic:9"},
        {Named(u"https=tls:2"), false, ""},
        {Named(u"socks=s:1080"), false, ""},
        {ProxySetting{WINHTTP_ACCESS_TYPE_NO_PROXY, u"p:1", u""}, false, ""},
        {ProxySetting{WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, u"", u""}, false, ""},
    };
    for (const Case& c : cases) {
        // The target host and port stay fixed here, so only the setting and the scheme decide the
        // result.
        EXPECT_EQ(CurlProxyFor(c.setting, c.secure, "bank.example", 80), c.expected);
    }
}

TEST(ProxyRulesTest, BypassListMatchesHostsAsInternetExplorerDoes) {
    struct Case {
        std::u16string bypass;
        std::string host;
        std::uint16_t port;
        bool secure;
        bool bypassed;
    };
    // "<local>" matches names with no dot. Wildcards are anchored at both ends, so "10.*" does not
    // match 110.x, and matching ignores case. An entry's scheme or port must match the request's
    // too. An empty list bypasses nothing.
    const Case cases[] = {
        {u"<local>", "intranet", 80, false, true},
        {u"<local>", "bank.example", 80, false, false},
        {u"*.example", "www.bank.example", 80, false, true},
        {u"*.example", "example", 80, false, false},
        {u"BANK.example", "bank.EXAMPLE", 80, false, true},
        {u"10.*", "10.1.2.3", 80, false, true},
        {u"10.*", "110.1.2.3", 80, false, false},
        {u"<local>;*.corp", "host.corp", 80, false, true},
        {u"https://secure.example", "secure.example", 443, true, true},
        {u"https://secure.example", "secure.example", 80, false, false},
        {u"h:8080", "h", 8080, false, true},
        {u"h:8080", "h", 80, false, false},
        {u"", "h", 80, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProxyBypassed(c.bypass, c.secure, c.host, c.port), c.bypassed)
            << c.host << " against the list";
    }
    // A bypassed host gets empty text even though a proxy is named.
    EXPECT_EQ(CurlProxyFor(Named(u"p:1", u"<local>"), false, "intranet", 80), "");
    EXPECT_EQ(CurlProxyFor(Named(u"p:1", u"<local>"), false, "bank.example", 80), "http://p:1");
}

TEST(PacScriptTest, EvaluatesOnlyAConstantAnswer) {
    struct Case {
        const char* script;
        bool understood;
        bool direct;
        std::u16string proxy;
    };
    // Only a single constant return string is understood, and the first entry of a semicolon list
    // decides. Helper functions, variables, SOCKS, a proxy without a port, escapes and an empty
    // script are all refused with no value.
    const Case cases[] = {
        {"function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:3128\"; }", true, false,
         u"127.0.0.1:3128"},
        {"// corporate\nfunction FindProxyForURL(u,h){return 'DIRECT'}\n", true, true, u""},
        {"function FindProxyForURL(url, host) {\n  /* all */ return \"PROXY p:1; DIRECT\";\n}",
         true, false, u"p:1"},
        {"function FindProxyForURL(url, host) { return \"DIRECT; PROXY p:1\"; }", true, true, u""},
        // Anything that needs a script engine is refused rather than guessed.
        {"function FindProxyForURL(url, host) { if (isPlainHostName(host)) return \"DIRECT\"; "
         "return \"PROXY p:1\"; }",
         false, false, u""},
        {"var p = \"PROXY p:1\"; function FindProxyForURL(url, host) { return p; }", false, false,
         u""},
        {"function FindProxyForURL(url, host) { return \"SOCKS s:1080\"; }", false, false, u""},
        {"function FindProxyForURL(url, host) { return \"PROXY nohost\"; }", false, false, u""},
        {"function FindProxyForURL(url, host) { return \"PROXY \\x41:1\"; }", false, false, u""},
        {"", false, false, u""},
    };
    for (const Case& c : cases) {
        const std::optional<PacDecision> decision = EvaluateConstantPacScript(c.script);
        ASSERT_EQ(decision.has_value(), c.understood) << c.script;
        // A refused script has no decision to inspect.
        if (!decision) continue;
        EXPECT_EQ(decision->direct, c.direct) << c.script;
        EXPECT_EQ(decision->proxy, c.proxy) << c.script;
    }
}

}  // namespace
}  // namespace Quarvel::Network::detail
