#include "app/url_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "network/download_service.h"
#include "support/http_test_server.h"
#include "support/temporary_machine.h"

namespace Quarvel {
namespace {

using TestSupport::HttpReply;
using TestSupport::HttpTestServer;

class UrlProbeTest : public ::testing::Test {
  protected:
    TestSupport::TemporaryMachine machine_;
};

TEST_F(UrlProbeTest, AnyCompletedExchangeCountsAsAnswered) {
    HttpTestServer server;
    server.Serve("/", HttpReply::Text("home"));
    server.Serve("/broken", HttpReply::Status(500));
    EXPECT_EQ(ProbeUrl(server.WideUrl("/"), 5000), 1);
    EXPECT_EQ(ProbeUrl(server.WideUrl("/missing"), 5000), 1);  // 404
    EXPECT_EQ(ProbeUrl(server.WideUrl("/broken"), 5000), 1);
}

TEST_F(UrlProbeTest, NoServerIsNotAnswered) {
    std::u16string url;
    {
        HttpTestServer gone;
        url = gone.WideUrl("/");
    }
    EXPECT_EQ(ProbeUrl(url, 5000), 0);
}

// A probe that runs out of time is abandoned; the transfers after it on the shared agent
// must not be disturbed by the probe that is still waiting for its answer.
TEST_F(UrlProbeTest, AnAbandonedProbeLeavesTheSharedAgentAlone) {
    HttpTestServer slow;
    HttpReply late = HttpReply::Text("late");
    late.delayHeaders = std::chrono::milliseconds(1500);
    slow.Serve("/", late);
    EXPECT_EQ(ProbeUrl(slow.WideUrl("/"), 100), 0);

    HttpTestServer other;
    other.Serve("/config", HttpReply::Text("fresh"));
    std::string body;
    EXPECT_EQ(Network::DownloadToString(other.WideUrl("/config"), body), S_OK);
    EXPECT_EQ(body, "fresh");
    EXPECT_EQ(other.Requests().size(), 1u);
}

}  // namespace
}  // namespace Quarvel
