// norvale-machine wsc and net: what they store is what the probes then read.
#include <nlohmann/json.hpp>

#include "platform/dns_client.h"
#include "platform/network_state.h"
#include "system/security_center.h"
#include "system_fixture.h"
#include "tool_run.h"

namespace Quarvel::System::Testing {
namespace {

using namespace Platform;

class ProbeToolTest : public SystemTest {};

// The two adds store one product per class in root\SecurityCenter2, and the probe functions then
// read what the tool stored. State 0x41010 has bit 12 set, so the product is enabled, and a
// nonzero low byte 0x10, so it is not up to date, which is what the antivirus checks below expect.
TEST_F(ProbeToolTest, WscAddsListsAndClearsProducts) {
    ToolRun run =
        RunMachineTool({"wsc", "add", "antivirus", "--name", "Guard AV", "--state", "0x41010"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = RunMachineTool({"wsc", "add", "firewall", "--name", "Guard FW", "--state", "0x41000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<Security::AntiVirusProductInfo> antivirus;
    ASSERT_EQ(Security::QueryAntiVirusProducts(&antivirus), S_OK);
    ASSERT_EQ(antivirus.size(), 1u);
    EXPECT_EQ(antivirus[0].name, u"Guard AV");
    EXPECT_TRUE(antivirus[0].enabled);
    EXPECT_FALSE(antivirus[0].upToDate);

    // With --json every stored instance is listed in the order it was added, antivirus first, and
    // productState is a plain number.
    run = RunMachineTool({"wsc", "list", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json listed = nlohmann::json::parse(run.out);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["namespace"], "root\\SecurityCenter2");
    EXPECT_EQ(listed[0]["class"], "AntiVirusProduct");
    EXPECT_EQ(listed[0]["properties"]["productState"], 0x41010);
    EXPECT_EQ(listed[1]["class"], "FirewallProduct");

    // Without --json each instance is one line: the namespace, the class, the quoted displayName,
    // and productState in hex.
    run = RunMachineTool({"wsc", "list"});
    EXPECT_EQ(run.out,
              "root\\SecurityCenter2 AntiVirusProduct displayName=\"Guard AV\" "
              "productState=0x41010\n"
              "root\\SecurityCenter2 FirewallProduct displayName=\"Guard FW\" "
              "productState=0x41000\n");

    ASSERT_EQ(RunMachineTool({"wsc", "clear"}).exitCode, 0);
    // 1 is WBEM_S_FALSE, the probe's result when no product exists, so clear removed the firewall
    // product as well; nullptr asks only for the count.
    EXPECT_EQ(Security::QueryFirewallProducts(nullptr), 1);
    EXPECT_EQ(RunMachineTool({"wsc", "list"}).out, "No Security Center products.\n");
}

TEST_F(ProbeToolTest, WscOldGenerationOnXp) {
    // ResetCurrentMachine followed by init --force rebuilds the machine as an XP image, which has
    // only the older namespace.
    ResetCurrentMachine();
    ASSERT_EQ(RunMachineTool({"init", "--windows", "xp", "--force"}).exitCode, 0);
    ToolRun run =
        RunMachineTool({"wsc", "add", "antivirus", "--name", "Old", "--state", "0x41000"});
    // Without --generation the add targets root\SecurityCenter2, which XP lacks, so it fails and
    // the error names that namespace.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("root\\SecurityCenter2"), std::string::npos) << run.err;
    // Generation 1 takes the older fields as separate flags and text instead of one packed
    // --state.
    run = RunMachineTool({"wsc", "add", "antivirus", "--generation", "1", "--name", "Old",
                          "--enabled", "yes", "--uptodate", "yes", "--company", "Vendor",
                          "--version", "4.5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<Security::AntiVirusProductInfo> products;
    ASSERT_EQ(Security::QueryAntiVirusProducts(&products), S_OK);
    ASSERT_EQ(products.size(), 1u);
    EXPECT_TRUE(products[0].enabled);
    EXPECT_TRUE(products[0].upToDate);
    EXPECT_EQ(products[0].company, u"Vendor");
    EXPECT_EQ(products[0].version, u"4.5");
}

TEST_F(ProbeToolTest, WscRefusesIncompleteOrWrongArguments) {
    // Each line breaks one rule: a missing --state, a state without 0x, a non-hex state, an
    // unknown product kind, a flag value other than yes or no, --uptodate on a generation 1
    // firewall, --company on a current-generation product, and remove without arguments.
    const std::vector<std::vector<std::string>> bad = {
        {"wsc", "add", "antivirus", "--name", "X"},
        {"wsc", "add", "antivirus", "--name", "X", "--state", "41000"},
        {"wsc", "add", "antivirus", "--name", "X", "--state", "0xZZ"},
        {"wsc", "add", "scanner", "--name", "X", "--state", "0x1"},
        {"wsc", "add", "firewall", "--generation", "1", "--name", "X", "--enabled", "maybe"},
        {"wsc", "add", "firewall", "--generation", "1", "--name", "X", "--enabled", "yes",
         "--uptodate", "yes"},
        {"wsc", "add", "firewall", "--name", "X", "--state", "0x1", "--company", "C"},
        {"wsc", "remove"},
    };
    for (const auto& args : bad) {
        const ToolRun run = RunMachineTool(args);
        // The last argument labels a failing case.
        EXPECT_EQ(run.exitCode, 1) << args.back();
        EXPECT_FALSE(run.err.empty());
    }
    // None of the refused commands may have stored a product.
    EXPECT_EQ(RunMachineTool({"wsc", "list"}).out, "No Security Center products.\n");
}

TEST_F(ProbeToolTest, NetSetsTheConnectionStateAndTheDnsServer) {
    // Each accepted word maps to one ConnectedOverride value; any other word, such as sometimes,
    // exits with 1.
    ASSERT_EQ(RunMachineTool({"net", "set", "--connected", "no"}).exitCode, 0);
    EXPECT_EQ(GetConnectedOverride(), ConnectedOverride::No);
    ASSERT_EQ(RunMachineTool({"net", "set", "--connected", "yes"}).exitCode, 0);
    EXPECT_EQ(GetConnectedOverride(), ConnectedOverride::Yes);
    ASSERT_EQ(RunMachineTool({"net", "set", "--connected", "auto"}).exitCode, 0);
    EXPECT_EQ(GetConnectedOverride(), ConnectedOverride::Auto);
    EXPECT_EQ(RunMachineTool({"net", "set", "--connected", "sometimes"}).exitCode, 1);

    ASSERT_EQ(RunMachineTool({"net", "dns", "--server", "127.0.0.1:5353"}).exitCode, 0);
    // The stored server comes back in network byte order, which is why the checks use ntohs and
    // ntohl.
    std::optional<sockaddr_in> server = ImageDnsServer();
    ASSERT_TRUE(server);
    EXPECT_EQ(ntohs(server->sin_port), 5353);
    EXPECT_EQ(ntohl(server->sin_addr.s_addr), INADDR_LOOPBACK);
    // Each of these is refused: a host name instead of an address, port 0, a port above 65535, and
    // an address of only three numbers.
    for (const char* bad : {"dns.example", "127.0.0.1:0", "127.0.0.1:99999", "1.2.3"}) {
        EXPECT_EQ(RunMachineTool({"net", "dns", "--server", bad}).exitCode, 1) << bad;
    }
    ASSERT_EQ(RunMachineTool({"net", "dns", "--clear"}).exitCode, 0);
    EXPECT_FALSE(ImageDnsServer());
}

}  // namespace
}  // namespace Quarvel::System::Testing
