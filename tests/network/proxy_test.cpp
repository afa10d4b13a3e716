// The user's Internet Explorer proxy settings, through a real tinyproxy: static proxy,
// bypass list, HTTPS tunnels and auto-configuration scripts.
#include <gtest/gtest.h>

#include "network/assistant_http.h"
#include "scratch_machine.h"
#include "support/http_test_server.h"
#include "support/tinyproxy_process.h"

namespace Quarvel::Network {
namespace {

using Testing::ScratchMachine;
using TestSupport::HttpReply;
using TestSupport::HttpTestServer;
using TestSupport::RecordedRequest;
using TestSupport::TinyProxyProcess;

// Widens each byte to one char16_t, so only ASCII text comes through unchanged. That is enough for
// the URLs and host:port strings built in these tests.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Only a Via header that names tinyproxy counts. A request with no Via header, or one added by any
// other hop, is treated as direct.
bool CameThroughProxy(const RecordedRequest& request) {
    const std::optional<std::string> via = request.Header("Via");
    return via && via->find("tinyproxy") != std::string::npos;
}

class ProxyTest : public ::testing::Test {
  protected:
    // Every fetch in these tests asks for "/x" and checks that the body is exactly "x".
    void SetUp() override { server.Serve("/x", HttpReply::Text("x")); }

    // A new agent (it reads the settings when it is made) fetches url; whether it went
    // through the proxy, as the server saw it.
    bool FetchedThroughProxy(const std::u16string& url) {
        AssistantHttp agent;
        agent.SetRelaxCertificateChecks(true);
        std::string body;
        EXPECT_EQ(agent.Get(url, "", body), S_OK);
        EXPECT_EQ(body, "x");
        // Only the newest recorded request decides the answer, so earlier fetches in the same test
        // do not affect it. An empty request log yields false.
        return !server.Requests().empty() && CameThroughProxy(server.Requests().back());
    }

    ScratchMachine machine;
    HttpTestServer server;
    TinyProxyProcess proxy;
};

TEST_F(ProxyTest, StaticProxyCarriesTheRequest) {
    // Baseline: the fresh machine has no proxy set yet, so the first fetch must go direct.
    EXPECT_FALSE(FetchedThroughProxy(server.WideUrl("/x")));
    machine.SetIEProxy(Wide(proxy.HostPort()), u"");
    EXPECT_TRUE(FetchedThroughProxy(server.WideUrl("/x")));
    // The proxy log holds the full absolute URL, which is the form a forward proxy receives for
    // plain HTTP.
    EXPECT_NE(proxy.Log().find(server.Url("/x")), std::string::npos);
}

TEST_F(ProxyTest, BypassListSendsMatchingHostsDirect) {
    const std::string port = std::to_string(server.Port());
    // The same server reached two ways: by dotted address and by a plain host name.
    const std::u16string byAddress = Wide("http://127.0.0.1:" + port + "/x");
    const std::u16string byName = Wide("http://localhost:" + port + "/x");
    struct Case {
        std::u16string bypass;
        std::u16string url;
        bool proxied;
    };
    const Case cases[] = {
        {u"<local>", byName, false},
        {u"<local>", byAddress, true},
        {u"127.0.0.*", byAddress, false},
        {u"*.example;10.*", byAddress, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a cleared registry, because SetIEProxy writes no ProxyOverride for
        // an empty bypass and an earlier case's list would otherwise stay.
        machine.ClearIEProxy();
        machine.SetIEProxy(Wide(proxy.HostPort()), c.bypass);
        // The narrowed bypass text labels a failure with its case.
        EXPECT_EQ(FetchedThroughProxy(c.url), c.proxied)
            << std::string(c.bypass.begin(), c.bypass.end());
    }
}

TEST_F(ProxyTest, HttpsGoesThroughATunnel) {
    HttpTestServer secure(HttpTestServer::Scheme::kHttps);
    secure.Serve("/x", HttpReply::Text("x"));
    machine.SetIEProxy(Wide(proxy.HostPort()), u"");
    AssistantHttp agent;
    agent.SetRelaxCertificateChecks(true);
    std::string body;
    ASSERT_EQ(agent.Get(secure.WideUrl("/x"), "", body), S_OK);
    EXPECT_EQ(body, "x");
    // HTTPS is tunnelled, so the proxy logs only a CONNECT to the server's address and port, never
    // the path.
    EXPECT_NE(proxy.Log().find("CONNECT 127.0.0.1:" + std::to_string(secure.Port())),
              std::string::npos);
}

TEST_F(ProxyTest, AutoConfigScriptDecidesWhenItCanBeEvaluated) {
    HttpTestServer scripts;
    // A quoted JavaScript string literal, pasted into each script as the value FindProxyForURL
    // returns.
    const std::string proxyAnswer = "\"PROXY " + proxy.HostPort() + "\"";
    scripts.Serve("/proxy.pac", HttpReply::Text("function FindProxyForURL(url, host) { return " +
                                                proxyAnswer + "; }"));
    scripts.Serve("/direct.pac",
                  HttpReply::Text("function FindProxyForURL(url, host) { return \"DIRECT\"; }"));
    // Calls isPlainHostName, so this script cannot be evaluated without a script engine. The cases
    // below show the route then comes from the static proxy setting alone.
    scripts.Serve("/logic.pac", HttpReply::Text("function FindProxyForURL(url, host) {\n"
                                                "  if (isPlainHostName(host)) return \"DIRECT\";\n"
                                                "  return " +
                                                proxyAnswer + ";\n}"));
    struct Case {
        const char* script;
        bool staticProxy;
        bool proxied;
    };
    // "/missing.pac" is never served, so no script applies and the static proxy set in that case
    // carries the request.
    const Case cases[] = {
        {"/proxy.pac", false, true},
        // DIRECT from the script wins over the static proxy.
        {"/direct.pac", true, false},
        // A script that needs a script engine leaves the session's own proxy setting.
        {"/logic.pac", false, false},
        {"/logic.pac", true, true},
        {"/missing.pac", true, true},
    };
    for (const Case& c : cases) {
        machine.ClearIEProxy();
        if (c.staticProxy) machine.SetIEProxy(Wide(proxy.HostPort()), u"");
        machine.SetAutoConfigUrl(scripts.WideUrl(c.script));
        EXPECT_EQ(FetchedThroughProxy(server.WideUrl("/x")), c.proxied) << c.script;
    }
}

// One agent is reused across three Gets. The script server must see exactly one request for the
// script, and each of the three fetches must have gone through the proxy.
TEST_F(ProxyTest, AutoConfigScriptIsFetchedOncePerSession) {
    HttpTestServer scripts;
    scripts.Serve("/proxy.pac", HttpReply::Text("function FindProxyForURL(url, host) { return "
                                                "\"PROXY " +
                                                proxy.HostPort() + "\"; }"));
    machine.SetAutoConfigUrl(scripts.WideUrl("/proxy.pac"));
    AssistantHttp agent;
    std::string body;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(agent.Get(server.WideUrl("/x"), "", body), S_OK);
    EXPECT_EQ(scripts.Requests().size(), 1u);
    for (const RecordedRequest& request : server.Requests()) {
        EXPECT_TRUE(CameThroughProxy(request));
    }
}

}  // namespace
}  // namespace Quarvel::Network
