/*
 * Parses the configuration XML with pugixml in fragment mode and refuses anything that is not a
 * single checkitems root. It then fills the model in a fixed order: root attributes, config
 * groups, data texts, items and appinfo. Items are read only behind the last data element, and the
 * item elements before it are only counted. ParseConfiguration uses a feature switch to choose
 * between the plain bytes and their unwrapped protected form.
 */
#include "assistant/configuration_parser.h"

#include <pugixml.hpp>

#include <cstring>

#include "assistant/configuration_unwrap.h"
#include "common/feature_switches.h"

namespace Quarvel::Assistant {
namespace {

// Whitespace-only character data is kept, so every text reads exactly as the document gives
// it after entity decoding (and the line-end normalisation XML requires). pugixml expands
// no DTD entities. Fragment mode keeps text outside the root as nodes, so that
// CheckSingleRoot can refuse it: pugixml drops it silently otherwise.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment;

bool IsText(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Only elements match, so text, comments and processing instructions never count as items.
bool IsNamed(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// The element's own character data: its text and CDATA children joined in order.
std::string ElementText(const pugi::xml_node& element) {
    // Only direct text children are joined; text inside nested elements is left out.
    std::string text;
    for (const auto& child : element.children()) {
        if (IsText(child)) text += child.value();
    }
    return text;
}

void InsertAttributes(const pugi::xml_node& element, Model::AttributeMap& attributes) {
    // Insert drops empty values, and of names that differ only in case the later one wins.
    for (const auto& attribute : element.attributes()) {
        attributes.Insert(attribute.name(), attribute.value());
    }
}

Model::ConfigEntry ParseEntry(const pugi::xml_node& element) {
    Model::ConfigEntry entry;
    entry.text = ElementText(element);
    InsertAttributes(element, entry.attributes);
    return entry;
}

void AppendEntries(const pugi::xml_node& parent, const char* name,
                   std::vector<Model::ConfigEntry>& entries) {
    // Only direct children with exactly this element name, in document order.
    for (const auto& child : parent.children(name)) entries.push_back(ParseEntry(child));
}

// A fragment may hold any number of elements and text between them; a document holds one
// root element and nothing but blanks, comments and processing instructions around it.
std::string CheckSingleRoot(const pugi::xml_document& document) {
    // A text node outside the root is refused unless it holds only spaces, tabs, carriage returns
    // and line feeds. CDATA there is refused even when blank.
    int elements = 0;
    for (const auto& node : document.children()) {
        if (node.type() == pugi::node_element) {
            ++elements;
        } else if (node.type() == pugi::node_cdata ||
                   (node.type() == pugi::node_pcdata &&
                    std::strspn(node.value(), " \t\r\n") != std::strlen(node.value()))) {
            return "text outside the root element";
        }
    }
    if (elements == 0) return "no root element";
    if (elements > 1) return "more than one root element";
    return {};
}

void ReadGroups(const pugi::xml_node& root, Model::ItemConfiguration& model) {
    // Config elements with the same type attribute are merged into one group, kept in order of
    // first appearance. A missing type counts as the empty type.
    for (const auto& config : root.children("config")) {
        const std::string_view type = config.attribute("type").value();
        std::size_t index = 0;
        while (index < model.groups.size() && model.groups[index].type != type) ++index;
        if (index == model.groups.size()) model.groups.push_back({std::string(type), {}});
        AppendEntries(config, "entry", model.groups[index].entries);
    }
}

// Returns the last data element, behind which the items are read.
pugi::xml_node ReadData(const pugi::xml_node& root, Model::ItemConfiguration& model) {
    pugi::xml_node last;
    for (const auto& data : root.children("data")) {
        // A later data element with the same name replaces the earlier text. A missing name
        // attribute stores the text under the empty name.
        model.data.insert_or_assign(std::string(data.attribute("name").value()), ElementText(data));
        last = data;
    }
    return last;
}

std::size_t ReadItems(const pugi::xml_node& root, const pugi::xml_node& lastData,
                      Model::ItemConfiguration& model) {
    std::size_t skipped = 0;
    // With no data element, reading starts at the root's first child and every item is read.
    // Otherwise the items before the start are only counted.
    const pugi::xml_node first = lastData ? lastData.next_sibling() : root.first_child();
    for (auto node = root.first_child(); node != first; node = node.next_sibling()) {
        if (IsNamed(node, "item")) ++skipped;
    }
    for (auto node = first; node; node = node.next_sibling()) {
        if (!IsNamed(node, "item")) continue;
        // Items are appended, so items already held by a model that was not cleared stay in front
        // of them.
        auto& item = model.items.emplace_back();
        InsertAttributes(node, item.attributes);
        AppendEntries(node, "detect", item.detect);
        AppendEntries(node, "installer", item.installer);
        AppendEntries(node, "uninstaller", item.uninstaller);
    }
    return skipped;
}

void ReadAppInfo(const pugi::xml_node& root, Model::ItemConfiguration& model) {
    // All appinfo elements merge into the single appinfo entry: their attributes override by name
    // and their entries are appended.
    for (const auto& appinfo : root.children("appinfo")) {
        InsertAttributes(appinfo, model.appinfo.attributes);
        AppendEntries(appinfo, "detect", model.appinfo.detect);
        AppendEntries(appinfo, "installer", model.appinfo.installer);
    }
}

// Stores the reason only when a report was passed, and always returns false so callers can return
// the call directly.
bool Refuse(ParseReport* report, std::string problem) {
    if (report) report->problem = std::move(problem);
    return false;
}

}  // namespace

bool ParseConfigurationText(std::string_view text, Model::ItemConfiguration& model,
                            ParseReport* report) {
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        // Example: an unclosed tag reports the byte offset where pugixml stopped, together with
        // its description.
        return Refuse(report, "malformed XML at byte " + std::to_string(result.offset) + ": " +
                                  result.description());
    }
    if (std::string problem = CheckSingleRoot(document); !problem.empty()) {
        return Refuse(report, "malformed XML: " + problem);
    }
    // CheckSingleRoot has passed, so exactly one element child exists and this is it.
    const pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "checkitems") != 0) {
        return Refuse(report,
                      std::string("the root element is <") + root.name() + ">, not <checkitems>");
    }
    InsertAttributes(root, model.rootAttributes);
    ReadGroups(root, model);
    // ReadData must run first, because ReadItems starts behind the last data element it returns.
    const std::size_t skipped = ReadItems(root, ReadData(root, model), model);
    ReadAppInfo(root, model);
    if (report) report->itemsBeforeData = skipped;
    return true;
}

bool ParseConfiguration(std::string_view bytes) {
    auto& model = Model::ItemConfiguration::Instance();
    // When unwrapping fails the text is empty, which fails the root check, so ParseConfiguration
    // returns false.
    if (GetFeatureSwitch(kSwitchProtectedConfiguration) != 0) {
        return ParseConfigurationText(UnwrapConfiguration(bytes), model);
    }
    return ParseConfigurationText(bytes, model);
}

}  // namespace Quarvel::Assistant
