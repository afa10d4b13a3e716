/*
 * Checks a configuration document the way the assistant would read it and renders the outcome as
 * text or JSON. LintConfiguration refuses blank input and treats anything not starting with markup
 * as the protected form, unwrapping it with the given private key DER. It then hands the plain
 * text to the assistant's parser, filling a LintResult with the model, the parse report and at
 * most one problem. FormatLintText and FormatLintJson read only that result: with a problem they
 * give just the error, otherwise root attributes, groups, data, items, appinfo and the warnings
 * drawn from the report.
 */
#include "config_lint.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "assistant/configuration_unwrap.h"

namespace Quarvel::ConfigTool {
namespace {

// A plain document starts with markup (after a byte-order mark and blanks); Base64 never does.
bool LooksPlain(std::string_view document) {
    // Only the local view is trimmed, and the caller's document is untouched; an all-blank
    // document gives npos and so counts as not plain.
    if (document.starts_with("\xEF\xBB\xBF")) document.remove_prefix(3);
    const auto first = document.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && document[first] == '<';
}

// The one warning comes from the report's count of item elements the parser passed over; a count
// of 2 reads "2 item element(s) before the last data element are not read".
std::vector<std::string> Warnings(const LintResult& result) {
    std::vector<std::string> warnings;
    if (result.report.itemsBeforeData > 0) {
        warnings.push_back(std::to_string(result.report.itemsBeforeData) +
                           " item element(s) before the last data element are not read");
    }
    return warnings;
}

// Control characters and quotes escaped, so that every entry stays on one line.
std::string Quote(std::string_view text) {
    // Bytes of 0x20 and above, non-ASCII bytes included, are copied unchanged; a byte 0x07, for
    // example, becomes \x07.
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                // The cast to unsigned char keeps bytes of 0x80 and above out of this branch where
                // char is signed, since they would otherwise be negative and compare below 0x20.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    // Eight bytes are enough: "\x", two hex digits and the terminator, because c
                    // is below 0x20 here.
                    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
                    quoted += escaped;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

std::string AttributesText(const Model::AttributeMap& attributes) {
    std::string text;
    // Each attribute brings its own leading space, so an empty map yields an empty string and
    // "root:" stands alone; names are written bare and only values are quoted.
    for (const auto& [name, value] : attributes) text += " " + name + "=" + Quote(value);
    return text;
}

// label and indent let one helper print group entries, the item detect, installer and uninstaller
// lists and the appinfo lists, each at its own depth.
void AppendEntries(std::string& out, const char* label,
                   const std::vector<Model::ConfigEntry>& entries, const char* indent) {
    for (const auto& entry : entries) {
        out += indent;
        out += label;
        out += " " + Quote(entry.text) + AttributesText(entry.attributes) + "\n";
    }
}

nlohmann::json AttributesJson(const Model::AttributeMap& attributes) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [name, value] : attributes) json[name] = value;
    return json;
}

nlohmann::json EntriesJson(const std::vector<Model::ConfigEntry>& entries) {
    nlohmann::json json = nlohmann::json::array();
    for (const auto& entry : entries) {
        json.push_back({{"text", entry.text}, {"attributes", AttributesJson(entry.attributes)}});
    }
    return json;
}

}  // namespace

LintResult LintConfiguration(std::string_view document, std::string_view derKey) {
    LintResult result;
    // A document of only spaces, tabs and line ends is refused here, because LooksPlain would call
    // it protected and ask for a key.
    if (document.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        result.problem = "the document is empty";
        return result;
    }
    // plain starts as a copy of the document and is replaced by the unwrapped text only in the
    // protected form, so the parse below always reads plain text.
    std::string plain(document);
    if (!LooksPlain(document)) {
        result.wasProtected = true;
        // wasProtected is set before the key check, so the JSON of a protected document refused
        // for lack of a key still says "protected": true.
        if (derKey.empty()) {
            result.problem = "the document is in the protected form; give --key PREFIX.key";
            return result;
        }
        const auto failure = Assistant::UnwrapConfigurationWithKey(document, derKey, plain);
        if (failure != Assistant::UnwrapFailure::None) {
            result.problem = "does not unwrap: " + std::string(DescribeUnwrapFailure(failure));
            return result;
        }
    }
    // The parser's own problem text becomes the result's problem; the model stays as the parser
    // left it, but neither formatter lists it once problem is set.
    if (!Assistant::ParseConfigurationText(plain, result.model, &result.report)) {
        result.problem = result.report.problem;
    }
    return result;
}

std::string FormatLintText(const LintResult& result) {
    // A refused document is a single error line with no listing.
    if (!result.problem.empty()) return "error: " + result.problem + "\n";
    const auto& model = result.model;
    std::string out = result.wasProtected ? "protected document, unwrapped\n" : "plain document\n";
    out += "root:" + AttributesText(model.rootAttributes) + "\n";
    out += "groups: " + std::to_string(model.groups.size()) + "\n";
    for (const auto& group : model.groups) {
        out += "  group " + Quote(group.type) + ": " + std::to_string(group.entries.size()) +
               " entries\n";
        AppendEntries(out, "entry", group.entries, "    ");
    }
    out += "data: " + std::to_string(model.data.size()) + "\n";
    for (const auto& [name, text] : model.data)
        out += "  " + Quote(name) + " = " + Quote(text) + "\n";
    out += "items: " + std::to_string(model.items.size()) + "\n";
    // Items are numbered from 0 in the order the model holds them.
    for (std::size_t i = 0; i < model.items.size(); ++i) {
        const auto& item = model.items[i];
        out += "  item " + std::to_string(i) + ":" + AttributesText(item.attributes) + "\n";
        AppendEntries(out, "detect", item.detect, "    ");
        AppendEntries(out, "installer", item.installer, "    ");
        AppendEntries(out, "uninstaller", item.uninstaller, "    ");
    }
    out += "appinfo:" + AttributesText(model.appinfo.attributes) + "\n";
    AppendEntries(out, "detect", model.appinfo.detect, "  ");
    AppendEntries(out, "installer", model.appinfo.installer, "  ");
    // Warnings come last, after the appinfo record.
    for (const auto& warning : Warnings(result)) out += "warning: " + warning + "\n";
    return out;
}

std::string FormatLintJson(const LintResult& result) {
    nlohmann::json json;
    // "ok" and "protected" are always present; the model's keys and "warnings" appear only when ok
    // is true.
    json["ok"] = result.problem.empty();
    json["protected"] = result.wasProtected;
    if (!result.problem.empty()) {
        json["error"] = result.problem;
    } else {
        const auto& model = result.model;
        json["root"] = AttributesJson(model.rootAttributes);
        json["groups"] = nlohmann::json::array();
        for (const auto& group : model.groups) {
            json["groups"].push_back(
                {{"type", group.type}, {"entries", EntriesJson(group.entries)}});
        }
        json["data"] = nlohmann::json::object();
        for (const auto& [name, text] : model.data) json["data"][name] = text;
        json["items"] = nlohmann::json::array();
        for (const auto& item : model.items) {
            json["items"].push_back({{"attributes", AttributesJson(item.attributes)},
                                     {"detect", EntriesJson(item.detect)},
                                     {"installer", EntriesJson(item.installer)},
                                     {"uninstaller", EntriesJson(item.uninstaller)}});
        }
        json["appinfo"] = {{"attributes", AttributesJson(model.appinfo.attributes)},
                           {"detect", EntriesJson(model.appinfo.detect)},
                           {"installer", EntriesJson(model.appinfo.installer)}};
        // The vector of strings becomes a JSON array, empty when there are no warnings.
        json["warnings"] = Warnings(result);
    }
    // The model keeps the document's bytes; text that is not UTF-8 is shown replaced.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace Quarvel::ConfigTool
