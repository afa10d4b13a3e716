/*
 * Drives LoadConfiguration end to end from local files, from HTTP and HTTPS URLs on a local test
 * server, and from a cached copy, checking both the HRESULT and the shared model it fills. Every
 * load starts by emptying the model. A URL load first sets the root base to the URL's folder, and
 * a base given in the document then replaces it. Process-wide feature switches turn on the cached
 * copy, relaxed certificate checks and protected documents; protected documents are unwrapped with
 * a key file whose path can be overridden. The fixture resets all of these switches so that none
 * leaks into a later test.
 */
#include "assistant/configuration_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assistant/configuration_cache.h"
#include "assistant/configuration_key.h"
#include "assistant/item_configuration.h"
#include "common/feature_switches.h"
#include "common/text_convert.h"
#include "config_wrap.h"
#include "network/file_helpers.h"
#include "platform/environment.h"
#include "platform/file_api.h"
#include "support/http_test_server.h"
#include "support/temporary_machine.h"
#include "test_keys.h"

namespace Quarvel::Assistant {
namespace {

using TestSupport::HttpReply;
using TestSupport::HttpTestServer;

// The data element comes before both items, so both items are kept: the parser reads only items
// that follow the last data element.
const std::string kTwoItems = R"(<checkitems version="1">
  <data name="bank_url">https://www.bank.example/</data>
  <item name="first"/><item name="second"/>
</checkitems>)";
// Its version differs from kTwoItems so a test can tell which document was loaded last.
const std::string kOneItem = R"(<checkitems version="2"><item name="only"/></checkitems>)";

Model::ItemConfiguration& TheModel() {
    return Model::ItemConfiguration::Instance();
}

std::vector<std::string> ItemNames() {
    std::vector<std::string> names;
    for (const auto& item : TheModel().items) names.push_back(item.attributes.Get("name"));
    return names;
}

// Wraps with the test configuration key; a load can only unwrap the result after InstallKey has
// installed that same key's DER form.
std::string Wrap(const std::string& document) {
    return ConfigTool::WrapConfiguration(document, TestSupport::ConfigurationKey().key.get());
}

// Returns the raw bytes of the file so they can be compared exactly with the body that was served;
// a failed read is recorded and yields whatever was read.
std::string ReadCopy(const std::u16string& path) {
    std::string bytes;
    EXPECT_EQ(Network::ReadFileToString(path, bytes, Platform::FILE_ATTRIBUTE_NORMAL), S_OK);
    return bytes;
}

class LoadConfigurationTest : public ::testing::Test {
  protected:
    void SetUp() override { TheModel().Clear(); }
    void TearDown() override {
        // All three switches are turned off whatever the test set, since they persist across
        // tests.
        for (const auto number : {kSwitchCachedConfiguration, kSwitchRelaxCertificates,
                                  kSwitchProtectedConfiguration}) {
            SetFeatureSwitch(number, 0);
        }
        // An empty path restores the default key location, as
        // TheKeyFileDefaultsToTheProgramsFolder shows.
        SetConfigurationKeyFile(u"");
        TheModel().Clear();
    }

    // Installs the test key as the configuration private key.
    void InstallKey(const std::string& der) {
        // The DER bytes are written into the temporary machine, and the loader is pointed at that
        // file.
        SetConfigurationKeyFile(machine_.WriteFile("norvale-config.key", der));
    }

    TestSupport::TemporaryMachine machine_;
};

TEST_F(LoadConfigurationTest, FromAFile) {
    struct Case {
        const char* name;
        const char* content;  // null: no file
        HRESULT result;
        std::vector<std::string> items;
    };
    // A missing file returns the Win32 error as an HRESULT, while an empty, malformed or wrongly
    // rooted file reads fine but fails to parse, giving E_FAIL.
    const Case cases[] = {
        {"document", kTwoItems.c_str(), S_OK, {"first", "second"}},
        {"missing file", nullptr, HResultFromWin32(ERROR_FILE_NOT_FOUND), {}},
        {"empty file", "", E_FAIL, {}},
        {"malformed", "<checkitems><item name='a'>", E_FAIL, {}},
        {"other root", "<items><item name='a'/></items>", E_FAIL, {}},
    };
    for (const auto& c : cases) {
        // For the missing case the path lies inside the temporary machine but is never written.
        const std::u16string path = c.content ? machine_.WriteFile("file.xml", c.content)
                                              : machine_.WindowsPath("absent.xml");
        EXPECT_EQ(LoadConfiguration(path), c.result) << c.name;
        EXPECT_EQ(ItemNames(), c.items) << c.name;
        // A file source sets no base.
        EXPECT_EQ(TheModel().rootAttributes.Get("base"), "") << c.name;
    }
}

TEST_F(LoadConfigurationTest, EveryLoadStartsFromAnEmptyModel) {
    ASSERT_EQ(LoadConfiguration(machine_.WriteFile("two.xml", kTwoItems)), S_OK);
    ASSERT_EQ(LoadConfiguration(machine_.WriteFile("one.xml", kOneItem)), S_OK);
    // Only the second document's items remain, its data-free content leaves no data, and its
    // version replaces the first one.
    EXPECT_EQ(ItemNames(), std::vector<std::string>{"only"});
    EXPECT_EQ(TheModel().data.size(), 0u);
    EXPECT_EQ(TheModel().rootAttributes.Get("version"), "2");

    // A failed load still leaves an empty model, not the one from before.
    EXPECT_LT(LoadConfiguration(machine_.WindowsPath("absent.xml")), 0);
    EXPECT_TRUE(TheModel().items.empty());
    EXPECT_TRUE(TheModel().rootAttributes.Empty());
}

TEST_F(LoadConfigurationTest, AProtectedFileIsUnwrappedWithTheInstalledKey) {
    SetFeatureSwitch(kSwitchProtectedConfiguration, 1);
    const std::u16string wrapped = machine_.WriteFile("wrapped.txt", Wrap(kTwoItems));
    const std::u16string plain = machine_.WriteFile("plain.xml", kTwoItems);

    InstallKey(TestSupport::ConfigurationKey().der);
    // With the switch on and the matching key installed, the wrapped file loads.
    EXPECT_EQ(LoadConfiguration(wrapped), S_OK);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"first", "second"}));
    // A plain document is refused while the switch is on, and the model stays empty.
    EXPECT_EQ(LoadConfiguration(plain), E_FAIL);
    EXPECT_TRUE(TheModel().items.empty());

    InstallKey(TestSupport::OtherKey().der);
    // A different key, and then a key file that does not exist, both make unwrapping fail with
    // E_FAIL.
    EXPECT_EQ(LoadConfiguration(wrapped), E_FAIL);
    SetConfigurationKeyFile(machine_.WindowsPath("no-such.key"));
    EXPECT_EQ(LoadConfiguration(wrapped), E_FAIL);

    SetFeatureSwitch(kSwitchProtectedConfiguration, 0);
    // With the switch off the wrapped text is parsed as XML and fails, while the plain file loads
    // again.
    EXPECT_EQ(LoadConfiguration(wrapped), E_FAIL);
    EXPECT_EQ(LoadConfiguration(plain), S_OK);
}

TEST_F(LoadConfigurationTest, TheKeyFileDefaultsToTheProgramsFolder) {
    std::u16string program;
    ASSERT_NE(Platform::GetModuleFileNameW(&program), 0u);
    // Keeps the folder up to and including the last backslash, so the default path is that folder
    // followed by the fixed key file name.
    const std::u16string folder = program.substr(0, program.find_last_of(u'\\') + 1);
    EXPECT_EQ(GetConfigurationKeyFile(), folder + u"norvale-config.key");
    SetConfigurationKeyFile(u"C:\\Keys\\bank.key");
    EXPECT_EQ(GetConfigurationKeyFile(), u"C:\\Keys\\bank.key");
    // Setting the path to empty returns to the default rather than keeping an empty path.
    SetConfigurationKeyFile(u"");
    EXPECT_EQ(GetConfigurationKeyFile(), folder + u"norvale-config.key");
}

TEST_F(LoadConfigurationTest, FromAUrlWithItsFolderAsBase) {
    HttpTestServer server;
    server.Serve("/cfg/items.xml", HttpReply::Text(kTwoItems));
    server.Serve("/cfg/based.xml",
                 HttpReply::Text(R"(<checkitems base="https://cdn.bank.example/"/>)"));
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    struct Case {
        std::string url;
        std::string base;
        std::size_t items;
    };
    // The base is the URL up to and including its last slash, with the query dropped:
    // ".../cfg/items.xml?v=1" gives ".../cfg/". A scheme written in capitals is still recognised
    // and keeps its case in the base. In the last case the document's own base replaces the one
    // derived from the URL.
    const Case cases[] = {
        {"http://" + host + "/cfg/items.xml", "http://" + host + "/cfg/", 2},
        // The prefix test ignores case.
        {"HTTP://" + host + "/cfg/items.xml", "HTTP://" + host + "/cfg/", 2},
        {"http://" + host + "/cfg/items.xml?v=1", "http://" + host + "/cfg/", 2},
        {"http://" + host + "/cfg/based.xml", "https://cdn.bank.example/", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadConfiguration(Utf8ToUtf16(c.url)), S_OK) << c.url;
        EXPECT_EQ(TheModel().rootAttributes.Get("base"), c.base) << c.url;
        EXPECT_EQ(TheModel().items.size(), c.items) << c.url;
    }
    // Exactly one request is made for each load.
    EXPECT_EQ(server.Requests().size(), std::size(cases));
}

TEST_F(LoadConfigurationTest, HttpsInCapitalsIsFetched) {
    HttpTestServer server(HttpTestServer::Scheme::kHttps);
    server.Serve("/cfg/items.xml", HttpReply::Text(kOneItem));
    // The test server's certificate is self-signed.
    SetFeatureSwitch(kSwitchRelaxCertificates, 1);
    const std::string url = "HTTPS://127.0.0.1:" + std::to_string(server.Port()) + "/cfg/items.xml";
    EXPECT_EQ(LoadConfiguration(Utf8ToUtf16(url)), S_OK);
    EXPECT_EQ(ItemNames(), std::vector<std::string>{"only"});
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/cfg/items.xml");
}

TEST_F(LoadConfigurationTest, AFailedFetchKeepsOnlyTheBase) {
    auto server = std::make_unique<HttpTestServer>();
    const std::u16string missing = server->WideUrl("/cfg/missing.xml");
    // An HTTP error completes the exchange with no body, which does not parse.
    EXPECT_EQ(LoadConfiguration(missing), E_FAIL);
    EXPECT_EQ(TheModel().rootAttributes.Get("base"), server->Origin() + "/cfg/");

    const std::u16string url = server->WideUrl("/cfg/items.xml");
    server.reset();
    // With the server gone, the connection failure produces an error code other than E_FAIL, and
    // the model holds only the base.
    const HRESULT hr = LoadConfiguration(url);
    EXPECT_LT(hr, 0);
    EXPECT_NE(hr, E_FAIL);
    EXPECT_EQ(TheModel().rootAttributes.Size(), 1u);
    EXPECT_TRUE(TheModel().items.empty());
}

// The cached copy lives in Content.IE5 below the Internet cache folder, which a fresh image has.
class CachedConfigurationTest : public LoadConfigurationTest {
  protected:
    void SetUp() override {
        LoadConfigurationTest::SetUp();
        // The switch is set after the base SetUp has cleared the model.
        SetFeatureSwitch(kSwitchCachedConfiguration, 1);
    }
};

TEST_F(CachedConfigurationTest, TheCopyServesWhenTheServerIsGone) {
    auto server = std::make_unique<HttpTestServer>();
    server->Serve("/cfg/items.xml", HttpReply::Text(kTwoItems));
    const std::u16string url = server->WideUrl("/cfg/items.xml");
    const std::string base = server->Origin() + "/cfg/";

    ASSERT_EQ(LoadConfiguration(url), S_OK);
    const std::u16string copy = GetCachePath(url);
    ASSERT_FALSE(copy.empty());
    // The copy holds exactly the bytes that were served, and it is marked both hidden and system.
    EXPECT_EQ(ReadCopy(copy), kTwoItems);
    const DWORD attributes = Platform::GetFileAttributesW(copy);
    ASSERT_NE(attributes, Platform::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (Platform::FILE_ATTRIBUTE_HIDDEN | Platform::FILE_ATTRIBUTE_SYSTEM),
              Platform::FILE_ATTRIBUTE_HIDDEN | Platform::FILE_ATTRIBUTE_SYSTEM);

    server.reset();
    // With the server gone, the copy is used and the load returns 1, a success code that differs
    // from S_OK. The base still comes from the URL.
    EXPECT_EQ(LoadConfiguration(url), 1);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(TheModel().rootAttributes.Get("base"), base);

    // Without the switch the copy is not looked at.
    SetFeatureSwitch(kSwitchCachedConfiguration, 0);
    // With the switch off, the copy is not read, so the connection error is returned and the model
    // is empty.
    EXPECT_LT(LoadConfiguration(url), 0);
    EXPECT_TRUE(TheModel().items.empty());
}

TEST_F(CachedConfigurationTest, WithoutACopyTheCacheReadFails) {
    auto server = std::make_unique<HttpTestServer>();
    const std::u16string url = server->WideUrl("/cfg/never-loaded.xml");
    server.reset();
    const HRESULT hr = LoadConfiguration(url);
    // Which of the two not-found codes comes back depends on whether the cache folder exists yet.
    EXPECT_TRUE(hr == HResultFromWin32(ERROR_FILE_NOT_FOUND) ||
                hr == HResultFromWin32(ERROR_PATH_NOT_FOUND))
        << std::hex << hr;
    EXPECT_TRUE(TheModel().items.empty());
}

TEST_F(CachedConfigurationTest, AnHttpErrorLeavesTheGoodCopy) {
    auto server = std::make_unique<HttpTestServer>();
    server->Serve("/cfg/items.xml", HttpReply::Text(kTwoItems));
    const std::u16string url = server->WideUrl("/cfg/items.xml");
    ASSERT_EQ(LoadConfiguration(url), S_OK);

    for (const int status : {404, 500}) {
        server->Serve("/cfg/items.xml", HttpReply::Status(status));
        // An HTTP error fails the load but does not overwrite the good copy kept from the earlier
        // successful load.
        EXPECT_EQ(LoadConfiguration(url), E_FAIL) << status;
        EXPECT_EQ(ReadCopy(GetCachePath(url)), kTwoItems) << status;
    }

    server.reset();
    EXPECT_EQ(LoadConfiguration(url), 1);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(CachedConfigurationTest, TheCopyOfAProtectedDocumentIsKeptProtected) {
    SetFeatureSwitch(kSwitchProtectedConfiguration, 1);
    InstallKey(TestSupport::ConfigurationKey().der);
    const std::string wrapped = Wrap(kOneItem);
    auto server = std::make_unique<HttpTestServer>();
    server->Serve("/cfg/items.txt", HttpReply::Text(wrapped));
    const std::u16string url = server->WideUrl("/cfg/items.txt");

    ASSERT_EQ(LoadConfiguration(url), S_OK);
    // The copy keeps the wrapped bytes, so reading it back from the cache goes through unwrapping
    // again.
    EXPECT_EQ(ReadCopy(GetCachePath(url)), wrapped);
    server.reset();
    EXPECT_EQ(LoadConfiguration(url), 1);
    EXPECT_EQ(ItemNames(), std::vector<std::string>{"only"});
}

TEST_F(LoadConfigurationTest, WithoutTheCacheFolderNoCopyIsKept) {
    std::u16string cache;
    ASSERT_TRUE(Platform::SHGetSpecialFolderPathW(&cache, Platform::CSIDL_INTERNET_CACHE, TRUE));
    // Removes the cache subfolder; the switch is set only afterwards.
    Platform::RemoveDirectoryW(cache + u"\\Content.IE5");
    SetFeatureSwitch(kSwitchCachedConfiguration, 1);
    auto server = std::make_unique<HttpTestServer>();
    server->Serve("/cfg/items.xml", HttpReply::Text(kTwoItems));
    const std::u16string url = server->WideUrl("/cfg/items.xml");

    // Failing to keep the copy does not fail the load.
    EXPECT_EQ(LoadConfiguration(url), S_OK);
    EXPECT_EQ(Platform::GetFileAttributesW(GetCachePath(url)), Platform::INVALID_FILE_ATTRIBUTES);
    server.reset();
    // Once the server is gone, the cache read reports a missing path, because the folder no longer
    // exists.
    EXPECT_EQ(LoadConfiguration(url), HResultFromWin32(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace Quarvel::Assistant
