// norvale-machine wsc: the Security Center products of the image, as a product's installer
// registers them.
#include <charconv>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "commands.h"
#include "common/text_convert.h"
#include "platform/security_center_store.h"

namespace Quarvel::MachineTool {

using namespace Platform;

namespace {

constexpr const char* kUsage =
    "usage: norvale-machine wsc add antivirus|firewall --name NAME --state 0xHEX\n"
    "       norvale-machine wsc add antivirus|firewall --generation 1 --name NAME\n"
    "                              --enabled yes|no [--uptodate yes|no] [--company C] "
    "[--version V]\n"
    "       norvale-machine wsc list [--json]\n"
    "       norvale-machine wsc clear\n"
    "add registers a product: in root\\SecurityCenter2 with its productState, or with\n"
    "--generation 1 in root\\SecurityCenter with the old properties (the only namespace of\n"
    "an XP image). --uptodate applies to antivirus products.\n";

// Matches without case. Any other text gives nothing, which callers report as a bad value.
std::optional<bool> ParseYesNo(const std::string& text) {
    if (EqualsNoCase(text, "yes")) return true;
    if (EqualsNoCase(text, "no")) return false;
    return std::nullopt;
}

// Requires the 0x prefix and at least one hex digit, and from_chars must consume every digit. A
// value over 32 bits, e.g. "0x1FFFFFFFF", fails as out of range.
std::optional<std::uint32_t> ParseState(const std::string& text) {
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    } else {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Every --key value pair is collected into a map, and each generation then takes the keys it uses.
// Anything left over is refused, so an option that belongs to the other generation is reported
// rather than ignored. A repeated option keeps its last value.
int RunAdd(const Args& args) {
    if (args.empty()) return Fail("wsc add: antivirus or firewall expected");
    const bool antivirus = SwitchIs(args[0], "antivirus");
    if (!antivirus && !SwitchIs(args[0], "firewall")) {
        return Fail("wsc add: unknown product kind '" + args[0] + "' (antivirus, firewall)");
    }
    std::map<std::string, std::string> options;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Each option must start with -- and have a value after it. The product kind was args[0]
        // and is skipped.
        if (arg.rfind("--", 0) != 0 || i + 1 >= args.size()) {
            return Fail("wsc add: unexpected argument '" + arg + "' (see wsc --help)");
        }
        options[arg.substr(2)] = args[++i];
    }
    // Each option is erased as it is read; that is how the leftover check below finds the unused
    // ones.
    const auto take = [&](const std::string& name) -> std::optional<std::string> {
        const auto found = options.find(name);
        if (found == options.end()) return std::nullopt;
        std::string value = found->second;
        options.erase(found);
        return value;
    };
    const std::optional<std::string> name = take("name");
    if (!name) return Fail("wsc add: --name is required");
    // Defaults to "2" and is compared as text, so "02" is refused.
    const std::string generation = take("generation").value_or("2");
    WmiInstance instance;
    instance.className = antivirus ? kAntiVirusProductClass : kFirewallProductClass;
    instance.properties.push_back({u"displayName", WmiValue::Text(Utf8ToUtf16(*name))});
    if (generation == "2") {
        const std::optional<std::string> stateText = take("state");
        const std::optional<std::uint32_t> state =
            stateText ? ParseState(*stateText) : std::nullopt;
        if (!state) return Fail("wsc add: --state 0xHEX is required for generation 2");
        instance.nameSpace = kSecurityCenter2Namespace;
        instance.properties.push_back(
            {u"productState", WmiValue::Int32(static_cast<std::int32_t>(*state))});
    } else if (generation == "1") {
        const std::optional<std::string> enabledText = take("enabled");
        const std::optional<bool> enabled = enabledText ? ParseYesNo(*enabledText) : std::nullopt;
        if (!enabled) return Fail("wsc add: --enabled yes|no is required for generation 1");
        instance.nameSpace = kSecurityCenterNamespace;
        instance.properties.push_back(
            {antivirus ? u"onAccessScanningEnabled" : u"enabled", WmiValue::Bool(*enabled)});
        if (const auto upToDate = take("uptodate")) {
            const std::optional<bool> value = ParseYesNo(*upToDate);
            // --uptodate on a firewall, or with a value other than yes/no, fails with this one
            // message.
            if (!antivirus || !value) return Fail("wsc add: --uptodate yes|no is for antivirus");
            instance.properties.push_back({u"productUptoDate", WmiValue::Bool(*value)});
        }
        // companyName and versionNumber are always written in generation 1, empty when not given.
        instance.properties.push_back(
            {u"companyName", WmiValue::Text(Utf8ToUtf16(take("company").value_or("")))});
        instance.properties.push_back(
            {u"versionNumber", WmiValue::Text(Utf8ToUtf16(take("version").value_or("")))});
    } else {
        return Fail("wsc add: --generation is 1 or 2");
    }
    // std::map orders its keys, so the alphabetically first leftover option is named.
    if (!options.empty()) {
        return Fail("wsc add: --" + options.begin()->first + " does not apply here");
    }
    const DWORD error = AddSecurityCenterInstance(instance);
    // ERROR_PATH_NOT_FOUND from the store is reported as the namespace missing from the image.
    if (error == ERROR_PATH_NOT_FOUND) {
        return Fail("wsc add: this image has no " + Utf16ToUtf8(instance.nameSpace) +
                    " (use --generation 1 on XP)");
    }
    if (error != ERROR_SUCCESS) return Fail("wsc add: the product cannot be stored");
    return 0;
}

// Strings and booleans map to their JSON types. Every other variant type is emitted as its raw
// bits.
nlohmann::json JsonValue(const WmiValue& value) {
    switch (value.vt) {
        case VT_BSTR:
            return Utf16ToUtf8(value.text);
        case VT_BOOL:
            return value.bits == VARIANT_TRUE;
        default:
            return value.bits;
    }
}

// VT_I4 prints as unsigned lowercase hex, so a productState stored as -1 shows as 0xffffffff, the
// form --state takes.
std::string TextValue(const WmiValue& value) {
    switch (value.vt) {
        case VT_BSTR:
            return "\"" + Utf16ToUtf8(value.text) + "\"";
        case VT_BOOL:
            return value.bits == VARIANT_TRUE ? "true" : "false";
        case VT_I4: {
            char hex[16];
            const auto end =
                std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(value.bits), 16)
                    .ptr;
            return "0x" + std::string(hex, end);
        }
        default:
            return std::to_string(value.bits);
    }
}

// Only --json, as the single argument, is accepted. Text output prints one line per instance with
// name=value pairs in stored order. JSON output groups the properties in an object, whose keys
// nlohmann::json sorts.
int RunList(const Args& args) {
    const bool json = args.size() == 1 && args[0] == "--json";
    if (!args.empty() && !json) return Fail("wsc list: unexpected argument '" + args[0] + "'");
    std::vector<WmiInstance> instances;
    if (ListSecurityCenterInstances(u"", u"", &instances) != ERROR_SUCCESS) {
        return Fail("wsc list: the products cannot be read");
    }
    if (json) {
        nlohmann::json out = nlohmann::json::array();
        for (const WmiInstance& instance : instances) {
            nlohmann::json properties = nlohmann::json::object();
            for (const WmiProperty& property : instance.properties) {
                properties[Utf16ToUtf8(property.name)] = JsonValue(property.value);
            }
            out.push_back({{"namespace", Utf16ToUtf8(instance.nameSpace)},
                           {"class", Utf16ToUtf8(instance.className)},
                           {"properties", properties}});
        }
        std::cout << out.dump(2) << "\n";
        return 0;
    }
    // The empty-list message appears only in text mode; JSON prints an empty array.
    if (instances.empty()) std::cout << "No Security Center products.\n";
    for (const WmiInstance& instance : instances) {
        std::cout << Utf16ToUtf8(instance.nameSpace) << " " << Utf16ToUtf8(instance.className);
        for (const WmiProperty& property : instance.properties) {
            std::cout << " " << Utf16ToUtf8(property.name) << "=" << TextValue(property.value);
        }
        std::cout << "\n";
    }
    return 0;
}

}  // namespace

// No arguments is a usage error on standard error with exit 1. Help anywhere prints usage on
// standard output with exit 0. Operation names match without case.
int RunWsc(const Args& args) {
    if (args.empty()) return std::cerr << kUsage, 1;
    if (WantsHelp(args)) return std::cout << kUsage, 0;
    const Args rest(args.begin() + 1, args.end());
    if (SwitchIs(args[0], "add")) return RunAdd(rest);
    if (SwitchIs(args[0], "list")) return RunList(rest);
    // clear takes no arguments and exits 1 when the store cannot remove the products.
    if (SwitchIs(args[0], "clear")) {
        if (!rest.empty()) return Fail("wsc clear: takes no arguments");
        return ClearSecurityCenterInstances() == ERROR_SUCCESS
                   ? 0
                   : Fail("wsc clear: the products cannot be removed");
    }
    return Fail("wsc: unknown operation '" + args[0] + "' (add, list, clear)");
}

}  // namespace Quarvel::MachineTool
