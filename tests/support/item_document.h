// The bank's item configuration document for tests, built element by element, and served with
// the files it names by a loopback HttpTestServer. Include as "support/item_document.h".
//
//     ItemDocument doc;
//     doc.Item({{"name", "Control"}})
//         .Detect("{6A3F…}", {{"dtype", "clsid"}, {"version", "1.0.2.8"}})
//         .Installer(setup.url, {{"md5", setup.md5}});
//     LoadConfiguration(ServeConfiguration(server, doc));
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/http_test_server.h"

namespace Quarvel::TestSupport {

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

class ItemDocument {
  public:
    // A check group's entry (config element of that type).
    ItemDocument& GroupEntry(const std::string& type, const std::string& text,
                             const XmlAttributes& attributes = {});
    // A check group without entries (a kind that judges the machine as a whole).
    ItemDocument& Group(const std::string& type);
    ItemDocument& Data(const std::string& name, const std::string& text);
    // Starts an item; the detect, installer and uninstaller entries that follow belong to it.
    ItemDocument& Item(const XmlAttributes& attributes);
    // Starts the appinfo record; the entries that follow belong to it.
    ItemDocument& AppInfo(const XmlAttributes& attributes);
    ItemDocument& Detect(const std::string& text, const XmlAttributes& attributes);
    ItemDocument& Installer(const std::string& text, const XmlAttributes& attributes);
    ItemDocument& Uninstaller(const std::string& text, const XmlAttributes& attributes);

    std::string Xml() const;

  private:
    struct Element {
        std::string name;
        XmlAttributes attributes;
        std::string text;
        std::vector<Element> children;
    };
    ItemDocument& Child(const char* name, const std::string& text, const XmlAttributes& attributes);

    std::vector<Element> groups_;
    std::vector<Element> data_;
    std::vector<Element> items_;
    Element appinfo_;
    bool hasAppInfo_ = false;
    Element* current_ = nullptr;
};

std::string XmlEscape(const std::string& text);

struct ServedFile {
    std::string url;
    std::string md5;   // lower-case hex
    std::string sha1;  // lower-case hex
};

std::string Md5Hex(const std::string& bytes);
std::string Sha1Hex(const std::string& bytes);

// Serves bytes at path and tells where and with which digests.
ServedFile ServeFile(HttpTestServer& server, const std::string& path, const std::string& bytes);

// Serves the document at path; the URL to hand to LoadConfiguration.
std::u16string ServeConfiguration(HttpTestServer& server, const ItemDocument& document,
                                  const std::string& path = "/helper/items.xml");

}  // namespace Quarvel::TestSupport
