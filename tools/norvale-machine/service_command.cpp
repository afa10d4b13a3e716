// norvale-machine service: the services of the machine and their run state.
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "common/text_convert.h"
#include "platform/registry_api.h"
#include "platform/service_manager.h"

namespace Quarvel::MachineTool {

using namespace Platform;

namespace {

constexpr const char* kUsage =
    "usage: norvale-machine service add NAME [OPTIONS]     a new service (demand start, stopped)\n"
    "       norvale-machine service set NAME OPTIONS       change a service\n"
    "       norvale-machine service query NAME [--json]    its start type and run state\n"
    "OPTIONS:\n"
    "  --start auto|demand|disabled\n"
    "  --state stopped|running|start-pending|stop-pending\n"
    "  --pending-queries N|never    status queries until a pending state ends (default never)\n"
    "  --start-queries N|never      status queries a start stays pending (default 0: at once)\n"
    "  --wait-hint MS               the wait hint a pending state reports (default 2000)\n"
    "  --image-path PATH\n";

// The trailing backslash lets a service name be appended directly to form its key under
// HKEY_LOCAL_MACHINE.
constexpr std::u16string_view kServicesKey = u"SYSTEM\\CurrentControlSet\\Services\\";
constexpr DWORD kDefaultWaitHint = 2000;

// An unset field leaves the stored value as it is. The two query counts use -1 for "never".
struct Options {
    std::optional<DWORD> start;
    std::optional<DWORD> state;
    std::optional<int> pendingQueries;
    std::optional<int> startQueries;
    std::optional<DWORD> waitHint;
    std::optional<std::string> imagePath;
    bool json = false;
};

struct Name {
    const char* text;
    DWORD value;
};
// Both tables are used by Lookup, which matches names without case, and by NameOf, which turns
// stored numbers back into names.
constexpr Name kStartTypes[] = {
    {"auto", SERVICE_AUTO_START}, {"demand", SERVICE_DEMAND_START}, {"disabled", SERVICE_DISABLED}};
constexpr Name kStates[] = {{"stopped", SERVICE_STOPPED},
                            {"start-pending", SERVICE_START_PENDING},
                            {"stop-pending", SERVICE_STOP_PENDING},
                            {"running", SERVICE_RUNNING}};

template <std::size_t N>
std::optional<DWORD> Lookup(const Name (&names)[N], std::string_view text) {
    for (const Name& name : names) {
        if (EqualsNoCase(text, name.text)) return name.value;
    }
    return std::nullopt;
}

// A value with no name prints as its decimal number, so any start type or state outside these
// tables still shows up in query output.
template <std::size_t N>
std::string NameOf(const Name (&names)[N], DWORD value) {
    for (const Name& name : names) {
        if (name.value == value) return name.text;
    }
    return std::to_string(value);
}

// At most six decimal digits are allowed, so std::stoi cannot overflow and the largest count is
// 999999. "never" becomes -1.
std::optional<int> ParseCount(std::string_view text) {
    if (text == "never") return -1;
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::stoi(std::string(text));
}

// Every switch except --json takes the next argument as its value, and a later switch replaces an
// earlier one. An unknown switch, a switch with nothing after it, or a bad value stops parsing
// with a message in error.
bool ParseOptions(const Args& args, Options* options, std::string* error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            options->json = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = "unexpected argument '" + arg + "'";
            return false;
        }
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--start") {
            // The lookup result, possibly empty, is stored, and ok records whether it matched.
            ok = (options->start = Lookup(kStartTypes, value)).has_value();
        } else if (arg == "--state") {
            ok = (options->state = Lookup(kStates, value)).has_value();
        } else if (arg == "--pending-queries") {
            ok = (options->pendingQueries = ParseCount(value)).has_value();
        } else if (arg == "--start-queries") {
            ok = (options->startQueries = ParseCount(value)).has_value();
        } else if (arg == "--wait-hint") {
            const auto count = ParseCount(value);
            // The count parser is reused but "never" (-1) is refused, so 0 to 999999 milliseconds
            // are accepted.
            ok = count && *count >= 0;
            if (ok) options->waitHint = static_cast<DWORD>(*count);
        } else if (arg == "--image-path") {
            options->imagePath = value;
        } else {
            *error = "unexpected argument '" + arg + "'";
            return false;
        }
        if (!ok) {
            *error = "bad value '" + value + "' for " + arg;
            return false;
        }
    }
    return true;
}

// A service counts as present when its key has a readable Start DWORD. Query applies the same
// test.
bool ServiceExists(const std::u16string& key) {
    DWORD start = 0;
    return RegReadDword(HKEY_LOCAL_MACHINE, key, u"Start", &start) == ERROR_SUCCESS;
}

// Registry values are written first and the run state afterward, so a failed write leaves the run
// state untouched. Adding writes Type, DisplayName and a default ImagePath, then Start, which is
// demand unless --start is given.
int Apply(const std::string& name, const Options& options, bool adding) {
    const std::u16string wide = Utf8ToUtf16(name);
    const std::u16string key = std::u16string(kServicesKey) + wide;
    // A backslash would address a key below the services key rather than a service of its own, so
    // it is refused along with an empty name.
    if (name.empty() || name.find('\\') != std::string::npos) return Fail("service: bad name");
    if (adding && ServiceExists(key)) return Fail("service add: " + name + " exists");
    if (!adding && !ServiceExists(key)) return Fail("service set: no service " + name);
    LONG rc = ERROR_SUCCESS;
    if (adding) {
        rc = RegWriteDword(HKEY_LOCAL_MACHINE, key, u"Type", SERVICE_WIN32_OWN_PROCESS);
        if (rc == ERROR_SUCCESS) rc = RegWriteString(HKEY_LOCAL_MACHINE, key, u"DisplayName", wide);
        // The default path is written only when none was given. A given path is written by the
        // step below, for both add and set.
        if (rc == ERROR_SUCCESS && !options.imagePath) {
            rc = RegWriteString(HKEY_LOCAL_MACHINE, key, u"ImagePath",
                                u"%SystemRoot%\\System32\\" + wide + u".exe", REG_EXPAND_SZ);
        }
    }
    // On set, Start is rewritten only when --start was given.
    if (rc == ERROR_SUCCESS && (adding || options.start)) {
        rc = RegWriteDword(HKEY_LOCAL_MACHINE, key, u"Start",
                           options.start.value_or(SERVICE_DEMAND_START));
    }
    if (rc == ERROR_SUCCESS && options.imagePath) {
        rc = RegWriteString(HKEY_LOCAL_MACHINE, key, u"ImagePath", Utf8ToUtf16(*options.imagePath),
                            REG_EXPAND_SZ);
    }
    if (rc != ERROR_SUCCESS) return Fail("service: cannot write " + name);

    ServiceRunState state;
    if (LoadServiceRunState(wide, &state) != ERROR_SUCCESS) {
        return Fail("service: cannot read the state of " + name);
    }
    // A new service is stored as stopped unless --state says otherwise, whatever state was loaded.
    if (adding && !options.state) state.state = SERVICE_STOPPED;
    if (options.state) {
        state.state = *options.state;
        // Setting a state resets checkPoint to 1 for pending states and 0 for the rest. It also
        // resets pendingQueries to the given count, default never, when pending and 0 otherwise.
        // E.g. --state start-pending alone stores checkPoint 1 and pendingQueries -1.
        const bool pending =
            state.state == SERVICE_START_PENDING || state.state == SERVICE_STOP_PENDING;
        state.checkPoint = pending ? 1 : 0;
        state.pendingQueries = pending ? options.pendingQueries.value_or(-1) : 0;
        if (pending && state.waitHint == 0) state.waitHint = kDefaultWaitHint;
    } else if (options.pendingQueries) {
        state.pendingQueries = *options.pendingQueries;
    }
    // A stored hint of 0 becomes 2000 before an explicit --wait-hint overrides it, so --wait-hint
    // 0 still stores 0.
    if (state.waitHint == 0) state.waitHint = kDefaultWaitHint;
    if (options.waitHint) state.waitHint = *options.waitHint;
    if (options.startQueries) state.startQueries = *options.startQueries;
    if (StoreServiceRunState(wide, state) != ERROR_SUCCESS) {
        return Fail("service: cannot store the state of " + name);
    }
    return 0;
}

// A negative count, which ParseCount produces only for "never", prints as never.
std::string CountText(int count) {
    return count < 0 ? "never" : std::to_string(count);
}

// Query fails when the service has no Start value or its run state cannot be loaded. The ImagePath
// read result is not checked, and imagePath starts empty.
int Query(const std::string& name, const Options& options) {
    const std::u16string wide = Utf8ToUtf16(name);
    const std::u16string key = std::u16string(kServicesKey) + wide;
    DWORD start = 0;
    if (RegReadDword(HKEY_LOCAL_MACHINE, key, u"Start", &start) != ERROR_SUCCESS) {
        return Fail("service query: no service " + name);
    }
    std::u16string imagePath;
    RegReadString(HKEY_LOCAL_MACHINE, key, u"ImagePath", &imagePath);
    ServiceRunState state;
    if (LoadServiceRunState(wide, &state) != ERROR_SUCCESS) {
        return Fail("service query: cannot read the state of " + name);
    }
    const nlohmann::json out = {{"name", name},
                                {"start", NameOf(kStartTypes, start)},
                                {"state", NameOf(kStates, state.state)},
                                {"checkPoint", state.checkPoint},
                                {"waitHint", state.waitHint},
                                {"pendingQueries", CountText(state.pendingQueries)},
                                {"startQueries", CountText(state.startQueries)},
                                {"imagePath", Utf16ToUtf8(imagePath)}};
    if (options.json) {
        std::cout << out.dump(2) << "\n";
        return 0;
    }
    // Plain output walks the JSON object in its key order, which is sorted for nlohmann::json.
    // Strings print without quotes and numbers through dump.
    for (const auto& [field, value] : out.items()) {
        std::cout << field << ": " << (value.is_string() ? value.get<std::string>() : value.dump())
                  << "\n";
    }
    return 0;
}

}  // namespace

// Help anywhere in the arguments wins. Otherwise an operation and a name are required, and options
// start at the third argument. Options are parsed before the operation is checked, so a bad option
// is reported even for an unknown operation. query accepts every option but uses only --json.
int RunService(const Args& args) {
    if (WantsHelp(args)) return std::cout << kUsage, 0;
    if (args.size() < 2) return std::cerr << kUsage, 1;
    const std::string& op = args[0];
    Options options;
    std::string error;
    if (!ParseOptions(Args(args.begin() + 2, args.end()), &options, &error)) {
        return Fail("service " + op + ": " + error + " (see service --help)");
    }
    if (op == "add" || op == "set") return Apply(args[1], options, op == "add");
    if (op == "query") return Query(args[1], options);
    return Fail("service: unknown operation '" + op + "' (add, set, query)");
}

}  // namespace Quarvel::MachineTool
