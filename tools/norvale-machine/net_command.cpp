// norvale-machine net: the image's network state (connected or not) and the DNS server of its
// connection.
#include <iostream>

#include "commands.h"
#include "platform/dns_client.h"
#include "platform/network_state.h"

namespace Quarvel::MachineTool {

using namespace Platform;

namespace {

constexpr const char* kUsage =
    "usage: norvale-machine net set --connected yes|no|auto\n"
    "       norvale-machine net dns --server ADDR[:PORT] | --clear\n"
    "set --connected fixes what the machine reports as its connection state (auto: the real\n"
    "interfaces and routes). dns sets the DNS server of the connection (Tcpip\\Parameters\n"
    "NameServer); the port, 53 unless given, is an extension of the machine for tests.\n";

// Takes exactly --connected and one value. The value is mapped to ConnectedOverride and stored,
// and a storage failure becomes an error exit.
int RunSet(const Args& args) {
    if (args.size() != 2 || args[0] != "--connected") {
        return Fail("net set: --connected yes|no|auto expected");
    }
    ConnectedOverride state;
    if (SwitchIs(args[1], "yes")) {
        state = ConnectedOverride::Yes;
    } else if (SwitchIs(args[1], "no")) {
        state = ConnectedOverride::No;
    } else if (SwitchIs(args[1], "auto")) {
        state = ConnectedOverride::Auto;
    } else {
        return Fail("net set: --connected takes yes, no or auto, not '" + args[1] + "'");
    }
    return SetConnectedOverride(state) == ERROR_SUCCESS
               ? 0
               : Fail("net set: the state cannot be stored");
}

// Either --server with an address, which ParseDnsServer checks before storing, or --clear alone,
// which stores an empty server string.
int RunDns(const Args& args) {
    std::string server;
    if (args.size() == 2 && args[0] == "--server") {
        server = args[1];
        if (!ParseDnsServer(server)) {
            return Fail("net dns: '" + server + "' is not an IPv4 address with an optional port");
        }
    } else if (!(args.size() == 1 && args[0] == "--clear")) {
        return Fail("net dns: --server ADDR[:PORT] or --clear expected");
    }
    return SetImageDnsServer(server) == ERROR_SUCCESS
               ? 0
               : Fail("net dns: the server cannot be stored");
}

}  // namespace

int RunNet(const Args& args) {
    if (args.empty()) return std::cerr << kUsage, 1;
    // The empty case comes first, so no arguments prints the usage to standard error with exit 1
    // rather than as help.
    if (WantsHelp(args)) return std::cout << kUsage, 0;
    const Args rest(args.begin() + 1, args.end());
    // The first word picks the operation, and the rest must match that operation's exact form.
    if (SwitchIs(args[0], "set")) return RunSet(rest);
    if (SwitchIs(args[0], "dns")) return RunDns(rest);
    return Fail("net: unknown operation '" + args[0] + "' (set, dns)");
}

}  // namespace Quarvel::MachineTool
