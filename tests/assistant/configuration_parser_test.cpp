/*
 * Pins down how ParseConfigurationText turns one checkitems XML document into the item model: root
 * attributes, config groups merged by exact type, named data texts, items, and appinfo, with
 * elements at unexpected depths skipped. An element's text is its own character data after entity
 * decoding, with CDATA joined in, comments dropped and the text of child elements left out. A
 * refused document adds nothing to the model and keeps the base it already had. An optional
 * ParseReport carries the problem text, or counts the items dropped because a data element
 * followed them. ParseConfiguration fills the process singleton instead and refuses plain XML
 * while the protected switch is on.
 */
#include "assistant/configuration_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/feature_switches.h"

namespace Quarvel::Assistant {
namespace {

using Model::ConfigEntry;
using Model::ItemConfiguration;

std::vector<std::string> Texts(const std::vector<ConfigEntry>& entries) {
    std::vector<std::string> texts;
    for (const auto& entry : entries) texts.push_back(entry.text);
    return texts;
}

std::vector<std::string> ItemNames(const ItemConfiguration& model) {
    std::vector<std::string> names;
    for (const auto& item : model.items) names.push_back(item.attributes.Get("name"));
    return names;
}

TEST(ParseConfigurationTextTest, ReadsEveryPartOfADocument) {
    const std::string document = R"(<?xml version="1.0" encoding="UTF-8"?>
<checkitems version="3" Base="https://cdn.bank.example/files/">
  <config type="registry">
    <entry type="reg_dword" name="EnableHttp1_1" value="1">HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings</entry>
  </config>
  <config type="host"><entry>www.bank.example</entry></config>
  <data name="bank_url">https://www.bank.example/</data>
  <item name="Security control" type="ocx" flag="safe">
    <detect dtype="clsid" version="1.0.0.3">{0E5F2A3B-1111-4C3D-9E8F-000000000001}</detect>
    <installer md5="00112233445566778899aabbccddeeff">SecCtl.exe</installer>
    <uninstaller type="regid">SecCtl</uninstaller>
  </item>
  <item name="Key driver" type="key" keyid="096E0201|096E0202" flag="drive"/>
  <appinfo version="2.1.0.0" imperative="TRUE">
    <detect dtype="file" version="2.1.0.0">%AppPath%\Norvale.exe</detect>
    <installer>NorvaleSetup.exe</installer>
  </appinfo>
</checkitems>)";
    ItemConfiguration model;
    ASSERT_TRUE(ParseConfigurationText(document, model));

    EXPECT_EQ(model.rootAttributes.Get("version"), "3");
    // The root attribute was written "Base", so attribute names on the root are lower-cased when
    // stored.
    EXPECT_EQ(model.rootAttributes.Get("base"), "https://cdn.bank.example/files/");

    ASSERT_EQ(model.groups.size(), 2u);
    EXPECT_EQ(model.groups[0].type, "registry");
    ASSERT_EQ(model.groups[0].entries.size(), 1u);
    const ConfigEntry& entry = model.groups[0].entries[0];
    // A freshly parsed entry has status 0; the engine later records its result there.
    EXPECT_EQ(entry.status, 0);
    EXPECT_EQ(entry.text,
              R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings)");
    EXPECT_EQ(entry.attributes.Get("type"), "reg_dword");
    EXPECT_EQ(entry.attributes.Get("name"), "EnableHttp1_1");
    EXPECT_EQ(entry.attributes.Get("value"), "1");
    EXPECT_EQ(model.groups[1].type, "host");
    EXPECT_EQ(Texts(model.groups[1].entries), std::vector<std::string>{"www.bank.example"});

    EXPECT_EQ(model.data.at("bank_url"), "https://www.bank.example/");

    ASSERT_EQ(model.items.size(), 2u);
    const auto& control = model.items[0];
    EXPECT_EQ(control.attributes.Get("name"), "Security control");
    EXPECT_EQ(control.attributes.Get("flag"), "safe");
    ASSERT_EQ(control.detect.size(), 1u);
    EXPECT_EQ(control.detect[0].attributes.Get("dtype"), "clsid");
    EXPECT_EQ(control.detect[0].text, "{0E5F2A3B-1111-4C3D-9E8F-000000000001}");
    EXPECT_EQ(Texts(control.installer), std::vector<std::string>{"SecCtl.exe"});
    EXPECT_EQ(control.installer[0].attributes.Get("md5"), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(Texts(control.uninstaller), std::vector<std::string>{"SecCtl"});
    EXPECT_EQ(model.items[1].attributes.Get("keyid"), "096E0201|096E0202");
    // A self-closing item has empty detect, installer and uninstaller lists.
    EXPECT_TRUE(model.items[1].detect.empty());

    EXPECT_EQ(model.appinfo.attributes.Get("imperative"), "TRUE");
    EXPECT_EQ(Texts(model.appinfo.detect), std::vector<std::string>{R"(%AppPath%\Norvale.exe)"});
    EXPECT_EQ(Texts(model.appinfo.installer), std::vector<std::string>{"NorvaleSetup.exe"});
    // The appinfo element has no uninstaller child, so that list stays empty.
    EXPECT_TRUE(model.appinfo.uninstaller.empty());
}

TEST(ParseConfigurationTextTest, AttributeNamesAndEmptyValues) {
    const std::string document = R"(<checkitems>
  <config Type="registry"><entry Type="reg_dword" NAME="a" value="" mask="">k1</entry></config>
  <config type=""><entry>k2</entry></config>
  <config><entry>k3</entry></config>
  <config type="Registry"><entry>k4</entry></config>
</checkitems>)";
    ItemConfiguration model;
    ASSERT_TRUE(ParseConfigurationText(document, model));

    // The group type is read from "type" only; "Type" and an empty or missing one all form
    // the group with the empty type. Types compare exactly.
    ASSERT_EQ(model.groups.size(), 2u);
    EXPECT_EQ(model.groups[0].type, "");
    EXPECT_EQ(Texts(model.groups[0].entries), (std::vector<std::string>{"k1", "k2", "k3"}));
    EXPECT_EQ(model.groups[1].type, "Registry");

    // Entry attribute names are lower-cased; an empty value is the same as none.
    const auto& attributes = model.groups[0].entries[0].attributes;
    EXPECT_EQ(attributes.Get("type"), "reg_dword");
    EXPECT_EQ(attributes.Get("name"), "a");
    // Only "type" and "name" remain, because value="" and mask="" were dropped.
    EXPECT_EQ(attributes.Size(), 2u);
    EXPECT_EQ(attributes.Get("value"), "");
    // Lookup uses the stored lower-case name, so the original spelling finds nothing.
    EXPECT_EQ(attributes.Get("Type"), "");
}

TEST(ParseConfigurationTextTest, ConfigElementsOfOneTypeMergeInDocumentOrder) {
    const std::string document = R"(<checkitems>
  <config type="registry"><entry>r1</entry><entry>r2</entry></config>
  <config type="host"><entry>h1</entry></config>
  <data name="x">1</data>
  <config type="registry"><entry>r3</entry></config>
  <config type="service"/>
</checkitems>)";
    ItemConfiguration model;
    ASSERT_TRUE(ParseConfigurationText(document, model));
    ASSERT_EQ(model.groups.size(), 3u);
    EXPECT_EQ(model.groups[0].type, "registry");
    // A later registry element appends r3 to the first registry group, and the group keeps its
    // first position; a config with no entries still makes a group.
    EXPECT_EQ(Texts(model.groups[0].entries), (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(model.groups[1].type, "host");
    EXPECT_EQ(model.groups[2].type, "service");
    EXPECT_TRUE(model.groups[2].entries.empty());
}

TEST(ParseConfigurationTextTest, ItemsAreReadOnlyBehindTheLastDataElement) {
    struct Case {
        const char* name;
        std::string children;
        std::vector<std::string> items;
        std::size_t itemsBeforeData;
    };
    // An item is dropped and counted in itemsBeforeData whenever a data element comes after it.
    // Config and appinfo elements between items do not drop them, and duplicate item names are
    // kept.
    const Case cases[] = {
        {"no data", R"(<item name="a"/><item name="b"/>)", {"a", "b"}, 0},
        {"item before data",
         R"(<item name="a"/><data name="d">x</data><item name="b"/>)",
         {"b"},
         1},
        {"item between data",
         R"(<data name="d">x</data><item name="a"/><data name="e">y</data><item name="b"/>)",
         {"b"},
         1},
        {"data last", R"(<item name="a"/><data name="d">x</data>)", {}, 1},
        {"others between",
         R"(<data name="d"/><config type="host"/><item name="a"/><appinfo/><item name="b"/>)",
         {"a", "b"},
         0},
        {"same name twice", R"(<item name="a" v="1"/><item name="a" v="2"/>)", {"a", "a"}, 0},
    };
    for (const auto& c : cases) {
        ItemConfiguration model;
        ParseReport report;
        ASSERT_TRUE(
            ParseConfigurationText("<checkitems>" + c.children + "</checkitems>", model, &report))
            << c.name;
        EXPECT_EQ(ItemNames(model), c.items) << c.name;
        EXPECT_EQ(report.itemsBeforeData, c.itemsBeforeData) << c.name;
    }
}

TEST(ParseConfigurationTextTest, ItemsWithTheSameNameStayApart) {
    ItemConfiguration model;
    ASSERT_TRUE(ParseConfigurationText(R"(<checkitems>
  <item name="a"><detect dtype="file">one</detect></item>
  <item name="a"><detect dtype="file">two</detect></item>
</checkitems>)",
                                       model));
    ASSERT_EQ(model.items.size(), 2u);
    // Each item keeps its own children; items are never merged by name.
    EXPECT_EQ(Texts(model.items[0].detect), std::vector<std::string>{"one"});
    EXPECT_EQ(Texts(model.items[1].detect), std::vector<std::string>{"two"});
}

TEST(ParseConfigurationTextTest, DataTexts) {
    ItemConfiguration model;
    ASSERT_TRUE(ParseConfigurationText(R"(<checkitems>
  <data name="bank_url">https://old.example/</data>
  <data name="Bank_URL">mixed</data>
  <data name="empty"></data>
  <data name="blank">  </data>
  <data>nameless</data>
  <data name="bank_url">https://new.example/</data>
  <data NAME="other">ignored name attribute</data>
</checkitems>)",
                                       model));
    // A later "bank_url" overwrites the earlier one, and "Bank_URL" stays separate because names
    // are case-sensitive. Empty and blank texts are kept as they are. A data element with no name,
    // and one whose name attribute is spelled "NAME", are both stored under the empty key, so the
    // later text wins.
    const std::map<std::string, std::string, std::less<>> expected = {
        {"bank_url", "https://new.example/"}, {"Bank_URL", "mixed"}, {"empty", ""}, {"blank", "  "},
        {"", "ignored name attribute"},
    };
    EXPECT_EQ(model.data, expected);
}

TEST(ParseConfigurationTextTest, TextIsTheCharacterDataAfterEntityDecoding) {
    struct Case {
        const char* name;
        std::string content;
        std::string text;
    };
    // Entities decode while CDATA stays literal; surrounding blanks are kept, CR LF becomes LF,
    // and UTF-8 bytes pass through unchanged.
    const Case cases[] = {
        {"entities", "a&amp;b&lt;c&gt;&quot;&apos;&#x41;&#66;", "a&b<c>\"'AB"},
        {"cdata kept literally", "<![CDATA[x&amp;<y>]]>", "x&amp;<y>"},
        {"text and cdata joined", "a<![CDATA[b]]>c", "abc"},
        {"comment between", "a<!-- note -->b", "ab"},
        {"blanks kept", "  HKLM\\Key  ", "  HKLM\\Key  "},
        {"only blanks", " \t ", " \t "},
        {"line ends normalised", "a\r\nb", "a\nb"},
        {"UTF-8 unchanged", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"child element text not included", "a<b>inner</b>c", "ac"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        ItemConfiguration model;
        ASSERT_TRUE(ParseConfigurationText(
            "<checkitems><config type=\"t\"><entry>" + c.content + "</entry></config></checkitems>",
            model))
            << c.name;
        ASSERT_EQ(model.groups.at(0).entries.size(), 1u) << c.name;
        EXPECT_EQ(model.groups[0].entries[0].text, c.text) << c.name;
    }
}

TEST(ParseConfigurationTextTest, ElementsAtOtherDepthsAreIgnored) {
    ItemConfiguration model;
    ASSERT_TRUE(ParseConfigurationText(R"(<checkitems>
  <entry>stray entry</entry>
  <detect>stray detect</detect>
  <group><config type="nested"><entry>x</entry></config></group>
  <config type="host"><item name="in config"/><entry><entry>inner</entry></entry></config>
  <data name="d">v<data name="inner">w</data></data>
  <item name="i">
    <config type="in item"/>
    <installer>b</installer><detect>a</detect><other><detect>deep</detect></other>
  </item>
  <appinfo><uninstaller>never</uninstaller><item name="in appinfo"/></appinfo>
</checkitems>)",
                                       model));
    // Only the config directly under the root counts; the config nested in another element and the
    // config inside an item are skipped.
    ASSERT_EQ(model.groups.size(), 1u);
    EXPECT_EQ(model.groups[0].type, "host");
    // The outer entry's only content is a child entry, so its text is empty, and the inner entry
    // is too deep to become an entry of its own.
    EXPECT_EQ(Texts(model.groups[0].entries), std::vector<std::string>{""});
    EXPECT_EQ(model.data.size(), 1u);
    // The nested data element is not stored, and its text does not join the outer data's "v".
    EXPECT_EQ(model.data.at("d"), "v");
    EXPECT_EQ(ItemNames(model), std::vector<std::string>{"i"});
    // The detect inside another element is too deep to be read, and the order of detect and
    // installer does not matter.
    EXPECT_EQ(Texts(model.items[0].detect), std::vector<std::string>{"a"});
    EXPECT_EQ(Texts(model.items[0].installer), std::vector<std::string>{"b"});
    // An uninstaller directly under appinfo is still not read, and the item inside appinfo is
    // ignored.
    EXPECT_TRUE(model.appinfo.uninstaller.empty());
}

TEST(ParseConfigurationTextTest, SeveralAppinfoElementsAddUp) {
    ItemConfiguration model;
    ASSERT_TRUE(ParseConfigurationText(R"(<checkitems>
  <appinfo version="1" Imperative="1"><installer>a.exe</installer></appinfo>
  <appinfo version="2"><detect dtype="file">n.exe</detect><installer>b.exe</installer></appinfo>
</checkitems>)",
                                       model));
    // Attributes from several appinfo elements merge with later values winning, and "Imperative"
    // is stored lower-cased.
    EXPECT_EQ(model.appinfo.attributes.Get("version"), "2");
    EXPECT_EQ(model.appinfo.attributes.Get("imperative"), "1");
    EXPECT_EQ(Texts(model.appinfo.detect), std::vector<std::string>{"n.exe"});
    // Installer lists from several appinfo elements are joined in document order.
    EXPECT_EQ(Texts(model.appinfo.installer), (std::vector<std::string>{"a.exe", "b.exe"}));
}

TEST(ParseConfigurationTextTest, DocumentBaseReplacesTheLoadersUnlessEmpty) {
    ItemConfiguration model;
    model.rootAttributes.Insert("base", "http://loader.example/cfg/");
    ASSERT_TRUE(ParseConfigurationText(R"(<checkitems base=""/>)", model));
    // An empty base in the document keeps the base the loader set.
    EXPECT_EQ(model.rootAttributes.Get("base"), "http://loader.example/cfg/");
    ASSERT_TRUE(ParseConfigurationText(R"(<checkitems BASE="http://doc.example/"/>)", model));
    // A non-empty base replaces it, whatever the case of the attribute name.
    EXPECT_EQ(model.rootAttributes.Get("base"), "http://doc.example/");
}

TEST(ParseConfigurationTextTest, RefusesWhatIsNotOneCheckitemsDocument) {
    struct Case {
        const char* name;
        std::string text;
    };
    // A document is refused if it is not exactly one well-formed checkitems root with nothing but
    // blanks or comments around it; the root name must match exactly, including case.
    const Case cases[] = {
        {"empty", ""},
        {"blank", "  \n"},
        {"unclosed root", "<checkitems>"},
        {"mismatched end tag", "<checkitems><data name='a'>x</config></checkitems>"},
        {"cut in a tag", "<checkitems><item name=\"a"},
        {"two roots", "<checkitems/><checkitems/>"},
        {"text before the root", "junk<checkitems/>"},
        {"text after the root", "<checkitems/>junk"},
        {"other root", "<items><item name='a'/></items>"},
        {"root name differs in case", "<CheckItems/>"},
        {"not XML", "PGNoZWNraXRlbXMvPg=="},
    };
    for (const auto& c : cases) {
        ItemConfiguration model;
        model.rootAttributes.Insert("base", "http://loader.example/");
        ParseReport report;
        EXPECT_FALSE(ParseConfigurationText(c.text, model, &report)) << c.name;
        EXPECT_FALSE(report.problem.empty()) << c.name;
        // After a refusal the earlier base is kept unchanged and nothing else is added.
        EXPECT_EQ(model.rootAttributes.Size(), 1u) << c.name;
        EXPECT_EQ(model.rootAttributes.Get("base"), "http://loader.example/") << c.name;
        EXPECT_TRUE(model.groups.empty() && model.items.empty() && model.data.empty()) << c.name;
    }
}

TEST(ParseConfigurationTextTest, AcceptsABlankAroundTheRootAndAByteOrderMark) {
    ItemConfiguration model;
    EXPECT_TRUE(
        ParseConfigurationText("\xEF\xBB\xBF\n<checkitems a=\"1\"/>\n<!-- end -->\n", model));
    EXPECT_EQ(model.rootAttributes.Get("a"), "1");
}

class ParseConfigurationTest : public ::testing::Test {
  protected:
    void SetUp() override { Model::ItemConfiguration::Instance().Clear(); }
    void TearDown() override {
        // The protected switch is process-wide, so it is turned off again after each test.
        SetFeatureSwitch(kSwitchProtectedConfiguration, 0);
        Model::ItemConfiguration::Instance().Clear();
    }
};

TEST_F(ParseConfigurationTest, BuildsTheProcessModel) {
    ASSERT_TRUE(ParseConfiguration(R"(<checkitems><item name="a"/></checkitems>)"));
    EXPECT_EQ(ItemNames(Model::ItemConfiguration::Instance()), std::vector<std::string>{"a"});
}

TEST_F(ParseConfigurationTest, WhileTheProtectedSwitchIsOnAPlainDocumentIsRefused) {
    SetFeatureSwitch(kSwitchProtectedConfiguration, 1);
    // The plain document is refused and nothing reaches the singleton.
    EXPECT_FALSE(ParseConfiguration(R"(<checkitems><item name="a"/></checkitems>)"));
    EXPECT_TRUE(Model::ItemConfiguration::Instance().items.empty());
}

}  // namespace
}  // namespace Quarvel::Assistant
