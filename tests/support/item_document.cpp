/*
 * Builds a checkitems XML document from groups, data, items and one optional appinfo element, and
 * serves it or other files through an HttpTestServer. Item and AppInfo set current_, to which
 * Detect, Installer and Uninstaller append children. Xml() then writes every element recursively
 * in a fixed order. Helpers give lower-case hex MD5 and SHA-1 digests of served bytes.
 */
#include "support/item_document.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace Quarvel::TestSupport {

namespace {

// Writes two hex digits per byte, high nibble first; a byte 0xA7 becomes "a7". Throws when OpenSSL
// fails.
std::string Digest(const EVP_MD* md, const std::string& bytes) {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), value, &length, md, nullptr) != 1) {
        throw std::runtime_error("cannot digest");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[value[i] >> 4];
        hex += kHex[value[i] & 0xF];
    }
    return hex;
}

}  // namespace

// Escapes the characters that matter in text and in double-quoted attributes; apostrophes pass
// unchanged because attributes are never single-quoted.
std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

ItemDocument& ItemDocument::GroupEntry(const std::string& type, const std::string& text,
                                       const XmlAttributes& attributes) {
    // A config element carrying the type and exactly one entry child with the given text and
    // attributes.
    groups_.push_back({"config", {{"type", type}}, "", {{"entry", attributes, text, {}}}});
    return *this;
}

ItemDocument& ItemDocument::Group(const std::string& type) {
    groups_.push_back({"config", {{"type", type}}, "", {}});
    return *this;
}

ItemDocument& ItemDocument::Data(const std::string& name, const std::string& text) {
    data_.push_back({"data", {{"name", name}}, text, {}});
    return *this;
}

ItemDocument& ItemDocument::Item(const XmlAttributes& attributes) {
    items_.push_back({"item", attributes, "", {}});
    // Later entries attach here until the next Item or AppInfo; taking back() after push_back
    // keeps the pointer valid for this growth of items_.
    current_ = &items_.back();
    return *this;
}

ItemDocument& ItemDocument::AppInfo(const XmlAttributes& attributes) {
    // A second call replaces the earlier appinfo record along with its entries.
    appinfo_ = {"appinfo", attributes, "", {}};
    hasAppInfo_ = true;
    current_ = &appinfo_;
    return *this;
}

ItemDocument& ItemDocument::Child(const char* name, const std::string& text,
                                  const XmlAttributes& attributes) {
    // An entry before any Item or AppInfo has no parent, so it throws.
    if (!current_) throw std::logic_error("an entry needs an item or appinfo before it");
    current_->children.push_back({name, attributes, text, {}});
    return *this;
}

ItemDocument& ItemDocument::Detect(const std::string& text, const XmlAttributes& attributes) {
    return Child("detect", text, attributes);
}

ItemDocument& ItemDocument::Installer(const std::string& text, const XmlAttributes& attributes) {
    return Child("installer", text, attributes);
}

ItemDocument& ItemDocument::Uninstaller(const std::string& text, const XmlAttributes& attributes) {
    return Child("uninstaller", text, attributes);
}

std::string ItemDocument::Xml() const {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkitems>\n";
    // Recurses through self; each level indents two more spaces, and an element with children
    // closes on its own indented line.
    auto write = [&xml](const Element& e, auto& self, int depth) -> void {
        xml += std::string(depth * 2, ' ') + "<" + e.name;
        for (const auto& [name, value] : e.attributes) {
            xml += " " + name + "=\"" + XmlEscape(value) + "\"";
        }
        xml += ">" + XmlEscape(e.text);
        if (!e.children.empty()) {
            xml += "\n";
            for (const Element& child : e.children) self(child, self, depth + 1);
            xml += std::string(depth * 2, ' ');
        }
        xml += "</" + e.name + ">\n";
    };
    // Data elements stand before the items: items are read from behind the last data element.
    for (const Element& e : groups_) write(e, write, 1);
    for (const Element& e : data_) write(e, write, 1);
    for (const Element& e : items_) write(e, write, 1);
    if (hasAppInfo_) write(appinfo_, write, 1);
    return xml + "</checkitems>\n";
}

std::string Md5Hex(const std::string& bytes) {
    return Digest(EVP_md5(), bytes);
}

std::string Sha1Hex(const std::string& bytes) {
    return Digest(EVP_sha1(), bytes);
}

ServedFile ServeFile(HttpTestServer& server, const std::string& path, const std::string& bytes) {
    server.Serve(path, HttpReply::Text(bytes));
    // The digests come from the same bytes that are served, so a test can hand them to an item as
    // expected checksums.
    return {server.Url(path), Md5Hex(bytes), Sha1Hex(bytes)};
}

std::u16string ServeConfiguration(HttpTestServer& server, const ItemDocument& document,
                                  const std::string& path) {
    server.Serve(path, HttpReply::Text(document.Xml()));
    return server.WideUrl(path);
}

}  // namespace Quarvel::TestSupport
