/*
 * Checks the read accessors over the process-wide item model once ParseConfiguration has filled
 * it: data looked up by exact name, groups by exact type, items by a bounds-checked index, and
 * appinfo. The pointers they return refer into the model itself, so results the engine writes
 * through them are visible in the singleton. ResolveDownloadUrl joins the root "base" attribute
 * and a relative path by plain concatenation and passes absolute URLs through unchanged.
 */
#include "assistant/configuration_access.h"

#include <gtest/gtest.h>

#include "assistant/configuration_parser.h"

namespace Quarvel::Assistant {
namespace {

class ConfigurationAccessTest : public ::testing::Test {
  protected:
    // The model is one singleton shared by every test, so it is emptied before and after each
    // test.
    void SetUp() override { Model::ItemConfiguration::Instance().Clear(); }
    void TearDown() override { Model::ItemConfiguration::Instance().Clear(); }

    static void Load(const std::string& document) { ASSERT_TRUE(ParseConfiguration(document)); }
};

TEST_F(ConfigurationAccessTest, ReadsDataGroupsItemsAndAppinfo) {
    Load(R"(<checkitems>
  <config type="registry"><entry>k</entry></config>
  <data name="bank_url">https://www.bank.example/</data>
  <item name="first"/><item name="second"/>
  <appinfo version="2.0"/>
</checkitems>)");
    EXPECT_EQ(GetConfigData("bank_url"), "https://www.bank.example/");
    // Names compare exactly, so the upper-case name finds nothing; like an unknown name, it yields
    // an empty string rather than an error.
    EXPECT_EQ(GetConfigData("BANK_URL"), "");
    EXPECT_EQ(GetConfigData("per_pub_url"), "");

    ASSERT_NE(FindGroup("registry"), nullptr);
    EXPECT_EQ(FindGroup("registry")->entries.at(0).text, "k");
    // Types also compare exactly, and no group here has the empty type, so both lookups fail.
    EXPECT_EQ(FindGroup("Registry"), nullptr);
    EXPECT_EQ(FindGroup(""), nullptr);

    ASSERT_EQ(GetItemCount(), 2u);
    ASSERT_NE(GetItem(1), nullptr);
    EXPECT_EQ(GetItem(1)->attributes.Get("name"), "second");
    // An index equal to the item count and the largest 32-bit index are both out of range and give
    // null.
    EXPECT_EQ(GetItem(2), nullptr);
    EXPECT_EQ(GetItem(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(GetAppInfo().attributes.Get("version"), "2.0");

    // The engine records results in the model itself.
    GetItem(0)->attributes.Insert("state", "3");
    // These writes go through the returned pointers, and the two checks below read them back from
    // the singleton.
    FindGroup("registry")->entries[0].status = 2;
    EXPECT_EQ(Model::ItemConfiguration::Instance().items[0].attributes.Get("state"), "3");
    EXPECT_EQ(Model::ItemConfiguration::Instance().groups[0].entries[0].status, 2);
}

TEST_F(ConfigurationAccessTest, ResolveDownloadUrl) {
    struct Case {
        const char* base;  // null: no base attribute
        std::string text;
        std::string url;
    };
    const Case cases[] = {
        {"https://cdn.bank.example/cfg/", "setup.exe", "https://cdn.bank.example/cfg/setup.exe"},
        {"https://cdn.bank.example/cfg/", "sub/a.exe", "https://cdn.bank.example/cfg/sub/a.exe"},
        {"https://cdn.bank.example/cfg/", "https://other.example/x.exe",
         "https://other.example/x.exe"},
        {"https://cdn.bank.example/cfg/", "ftp://files.example/x.exe", "ftp://files.example/x.exe"},
        {"https://cdn.bank.example/cfg/", "", ""},
        // No separator is added or removed.
        {"https://cdn.bank.example/cfg", "setup.exe", "https://cdn.bank.example/cfgsetup.exe"},
        {"https://cdn.bank.example/cfg/", "/x.exe", "https://cdn.bank.example/cfg//x.exe"},
        {nullptr, "setup.exe", "setup.exe"},
    };
    for (const auto& c : cases) {
        auto& model = Model::ItemConfiguration::Instance();
        // The model is cleared for each case so that a base from an earlier case cannot carry over
        // into the no-base case.
        model.Clear();
        if (c.base) model.rootAttributes.Insert("base", c.base);
        EXPECT_EQ(ResolveDownloadUrl(c.text), c.url)
            << (c.base ? c.base : "(no base)") << " + " << c.text;
    }
}

}  // namespace
}  // namespace Quarvel::Assistant
