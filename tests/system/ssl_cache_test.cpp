// ClearSslCache against the shared HTTP agent and a TLS server on loopback: the server reports
// whether each connection resumed an earlier TLS session.
#include "network/assistant_http.h"
#include "platform/url_cache.h"
#include "support/http_test_server.h"
#include "system/network_diagnostics.h"
#include "system_fixture.h"

namespace Quarvel::System::Network {
namespace {

using Quarvel::TestSupport::HttpReply;
using Quarvel::TestSupport::HttpTestServer;
using Testing::SystemTest;

// The header value that tells Internet Explorer the SSL state changed.
constexpr DWORD kSslStateHeaderIndex = 14;

class SslCacheTest : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        first_.Serve("/x", HttpReply::Text("first"));
        second_.Serve("/x", HttpReply::Text("second"));
        // The servers' certificates are self-signed.
        Quarvel::Network::SharedAssistantHttp().SetRelaxCertificateChecks(true);
    }
    void TearDown() override {
        Quarvel::Network::SharedAssistantHttp().SetRelaxCertificateChecks(false);
        SystemTest::TearDown();
    }

    // The agent keeps one connection: fetching from the other server closes it, so each fetch
    // is a new TLS connection.
    static void Fetch(HttpTestServer& server, const std::string& expected) {
        std::string body;
        ASSERT_EQ(Quarvel::Network::SharedAssistantHttp().Get(server.WideUrl("/x"), "", body),
                  S_OK);
        EXPECT_EQ(body, expected);
    }

    // Whether the last connection to the server resumed a session.
    static bool LastResumed(const HttpTestServer& server) {
        const auto requests = server.Requests();
        EXPECT_FALSE(requests.empty());
        return !requests.empty() && requests.back().tlsResumed;
    }

    static DWORD SslStateCounter() {
        DWORD value = 0;
        EXPECT_TRUE(Platform::GetUrlCacheHeaderData(kSslStateHeaderIndex, &value));
        return value;
    }

    HttpTestServer first_{HttpTestServer::Scheme::kHttps};
    HttpTestServer second_{HttpTestServer::Scheme::kHttps};
};

TEST_F(SslCacheTest, EmptyingTheCacheForcesFullHandshakes) {
    Fetch(first_, "first");
    Fetch(second_, "second");
    Fetch(first_, "first");
    ASSERT_TRUE(LastResumed(first_));
    const DWORD counter = SslStateCounter();

    EXPECT_TRUE(ClearSslCache(nullptr));
    EXPECT_EQ(SslStateCounter(), counter + 1);
    Fetch(second_, "second");
    EXPECT_FALSE(LastResumed(second_));
    Fetch(first_, "first");
    EXPECT_FALSE(LastResumed(first_));
    // Sessions are cached again afterwards.
    Fetch(second_, "second");
    EXPECT_TRUE(LastResumed(second_));
}

TEST_F(SslCacheTest, WithoutSchannelNothingIsTouched) {
    // The assistant is a 32-bit program on this x64 image: its System32 is SysWOW64.
    std::filesystem::remove(LinuxPath(u"C:\\Windows\\SysWOW64\\Schannel.dll"));
    Fetch(first_, "first");
    Fetch(second_, "second");
    const DWORD counter = SslStateCounter();

    EXPECT_FALSE(ClearSslCache(nullptr));
    EXPECT_EQ(SslStateCounter(), counter);
    Fetch(first_, "first");
    EXPECT_TRUE(LastResumed(first_));
}

}  // namespace
}  // namespace Quarvel::System::Network
