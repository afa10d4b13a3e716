// ResolveHost and CheckUrlConnection against a real DNS server (dnsmasq on loopback) set as the
// DNS server of the image's connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

#include "dnsmasq_server.h"
#include "platform/dns_client.h"
#include "platform/unique_fd.h"
#include "system/network_diagnostics.h"
#include "system_fixture.h"

namespace Quarvel::System::Network {
namespace {

using namespace Platform;
using Testing::DnsmasqServer;
using Testing::SystemTest;

// Starts dnsmasq in the machine's files folder with the test records and makes it the image's DNS
// server. The base SetUp runs first because machine_ comes from it.
class DnsResolutionTest : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        // Skipping inside SetUp skips the test body as well.
        if (!DnsmasqServer::Installed()) GTEST_SKIP() << "dnsmasq is not installed";
        server_ = std::make_unique<DnsmasqServer>(
            machine_.FilesDirectory() / "dns",
            std::vector<std::string>{
                "--host-record=multi.norvale-test.example,198.51.100.1",
                "--host-record=multi.norvale-test.example,198.51.100.2",
                "--host-record=loop.norvale-test.example,127.0.0.1",
                "--host-record=hosted.norvale-test.example,198.51.100.9",
                // The name is the dotted text itself, as a DNS query for it asks.
                "--address=/192.0.2.7/203.0.113.9",
            });
        ASSERT_EQ(SetImageDnsServer(server_->Address()), ERROR_SUCCESS);
    }

    std::unique_ptr<DnsmasqServer> server_;
};

// The raw query sees both A records of the name, but ResolveHost keeps only one of them.
TEST_F(DnsResolutionTest, ANameOnlyTheDnsServerKnowsGivesExactlyOneAddress) {
    std::vector<DnsRecord> records;
    ASSERT_EQ(DnsQueryA("multi.norvale-test.example", DNS_TYPE_A, DNS_QUERY_STANDARD, &records),
              ERROR_SUCCESS);
    // Confirms that the server really holds two records, so the single result comes from
    // ResolveHost itself.
    ASSERT_EQ(records.size(), 2u);
    // The server rotates its answer, so either record may come first.
    const std::vector<std::string> resolved = ResolveHost("multi.norvale-test.example");
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_TRUE(resolved[0] == "198.51.100.1" || resolved[0] == "198.51.100.2") << resolved[0];
}

TEST_F(DnsResolutionTest, TheHostsFileComesBeforeTheDnsServer) {
    WriteLinuxFile(LinuxPath(u"C:\\Windows\\System32\\drivers\\etc\\hosts"),
                   "10.9.9.9 hosted.norvale-test.example\r\n"
                   "10.9.9.8 hosted.norvale-test.example\r\n");
    EXPECT_EQ(ResolveHost("hosted.norvale-test.example"),
              (std::vector<std::string>{"10.9.9.9", "10.9.9.8"}));
}

TEST_F(DnsResolutionTest, DottedTextWithoutAHostIsAskedAsAName) {
    EXPECT_EQ(ResolveHost("192.0.2.7"), std::vector<std::string>{"203.0.113.9"});
    EXPECT_TRUE(ResolveHost("192.0.2.8").empty());
}

TEST_F(DnsResolutionTest, UnknownNamesResolveToNothing) {
    // An empty name and the broadcast text also come back empty.
    for (const char* name : {"unknown.norvale-test.example", "", "255.255.255.255"}) {
        EXPECT_TRUE(ResolveHost(name).empty()) << name;
    }
}

TEST_F(DnsResolutionTest, AUrlIsReachedThroughTheDnsServer) {
    // Binding to port 0 lets the kernel choose the port, and getsockname reads it back.
    UniqueFd listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listening.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A connect completes against the listen backlog without any accept call.
    ASSERT_EQ(::listen(listening.Get(), 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listening.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));
    EXPECT_TRUE(CheckUrlConnection(Utf8ToUtf16("http://loop.norvale-test.example:" + port + "/")));
    EXPECT_FALSE(
        CheckUrlConnection(Utf8ToUtf16("http://unknown.norvale-test.example:" + port + "/")));
}

}  // namespace
}  // namespace Quarvel::System::Network
