/*
 * Runs the norvale-config tool as a child process and checks its keygen, wrap, unwrap and lint
 * commands against each other and against the assistant's UnwrapConfiguration. ToolKeys, a global
 * environment, makes two key pairs with the tool once, in a temporary folder. ConfigToolTest gives
 * each test its own folder for input files. Wrap sends a document through "wrap" with the first
 * pair's public key, and its output then feeds unwrap, lint and the assistant. The checks cover
 * exit codes (0 success, 1 refusal, 2 usage), which stream each message goes to, and the wording
 * of reasons.
 */
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "assistant/base64_codec.h"
#include "assistant/configuration_unwrap.h"
#include "assistant/openssl/openssl_helper.h"
#include "tool_process.h"

namespace Quarvel::TestSupport {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    // The temporary ofstream is flushed and closed at the end of this statement, so the file is
    // complete before any caller uses its path.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Two key pairs made by the tool itself, once for the whole program.
class ToolKeys : public ::testing::Environment {
  public:
    static fs::path Dir() { return dir_; }
    static std::string Key() { return (dir_ / "bank.key").string(); }
    static std::string Pub() { return (dir_ / "bank.pub").string(); }
    static std::string OtherKey() { return (dir_ / "other.key").string(); }
    static const ToolRun& FirstKeygen() { return keygen_; }

    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, which is why the created name is read back from
        // pattern afterwards.
        std::string pattern = fs::temp_directory_path() / "norvale-config-keys-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Only the first keygen's result is kept, so that a test can assert its exit code. The
        // second run's result is discarded.
        keygen_ = RunConfigTool({"keygen", "--out", (dir_ / "bank").string()});
        RunConfigTool({"keygen", "--out", (dir_ / "other").string()});
    }
    // Removes both key pairs once every test of the program has finished.
    void TearDown() override { fs::remove_all(dir_); }

  private:
    // These are static inline so that the static accessors can reach them without an instance.
    static inline fs::path dir_;
    static inline ToolRun keygen_;
};

// Registers during static initialization, before main runs any test. Google Test owns the
// environment from then on.
[[maybe_unused]] ::testing::Environment* const kKeys =
    ::testing::AddGlobalTestEnvironment(new ToolKeys);

// A folder for the files of one test.
class ConfigToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path() / "norvale-config-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the bytes under name in this test's folder and returns the path, ready to pass as a
    // command argument.
    std::string File(const std::string& name, std::string_view bytes) const {
        WriteFile(dir_ / name, bytes);
        return (dir_ / name).string();
    }

    fs::path dir_;
};

// Holds every part that lint reports: root attributes, two config groups, a data element, two
// items and appinfo.
const std::string kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<checkitems version="7">
  <config type="registry">
    <entry type="reg_dword" name="EnableHttp1_1" value="1">HKCU\Software\Test</entry>
    <entry type="reg_sz" name="Start Page">HKCU\Software\Other</entry>
  </config>
  <config type="host"><entry>www.bank.example</entry></config>
  <data name="bank_url">https://www.bank.example/</data>
  <item name="Control" flag="safe">
    <detect dtype="clsid">{00000000-0000-0000-0000-000000000001}</detect>
    <installer md5="00">control.exe</installer>
  </item>
  <item name="Driver" type="key" keyid="096E0201"/>
  <appinfo version="2.1.0.0"><installer>setup.exe</installer></appinfo>
</checkitems>
)";

std::string Wrap(const std::string& document) {
    // "-" makes the tool read the document from standard input. EXPECT rather than ASSERT lets
    // callers go on with whatever the tool printed.
    const ToolRun run = RunConfigTool({"wrap", "--public-key", ToolKeys::Pub(), "-"}, document);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

TEST_F(ConfigToolTest, KeygenWritesAPkcs1PrivateKeyAndItsPublicKey) {
    ASSERT_EQ(ToolKeys::FirstKeygen().exitCode, 0) << ToolKeys::FirstKeygen().err;
    struct stat info {};
    ASSERT_EQ(::stat(ToolKeys::Key().c_str(), &info), 0);
    // The mask 07777 keeps all permission bits, including setuid, setgid and sticky, so the key
    // must be exactly owner read-write.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const std::string der = ReadFile(ToolKeys::Key());
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    Assistant::OpenSSL::EvpPkey key(
        d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &cursor, static_cast<long>(der.size())));
    ASSERT_TRUE(key);
    // d2i_PrivateKey advances the cursor past what it parsed. Ending exactly at the file's end
    // shows the file holds one DER key and nothing more.
    EXPECT_EQ(cursor, reinterpret_cast<const unsigned char*>(der.data()) + der.size());
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 4096);

    const std::string pem = ReadFile(ToolKeys::Pub());
    EXPECT_TRUE(pem.starts_with("-----BEGIN PUBLIC KEY-----\n"));
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    Assistant::OpenSSL::EvpPkey pub(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    ASSERT_TRUE(pub);
    // EVP_PKEY_eq returns 1 only when the PEM public key matches the private key.
    EXPECT_EQ(EVP_PKEY_eq(key.get(), pub.get()), 1);
}

TEST_F(ConfigToolTest, KeygenNeverReplacesAKey) {
    const std::string before = ReadFile(ToolKeys::Key());
    // Running keygen again on the existing prefix must exit 1, name the file it would overwrite,
    // and leave the key bytes unchanged.
    const ToolRun run = RunConfigTool({"keygen", "--out", (ToolKeys::Dir() / "bank").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("bank.key"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(ToolKeys::Key()), before);
}

TEST_F(ConfigToolTest, WrapIsUndoneByTheAssistantAndByUnwrap) {
    const std::string wrapped = Wrap(kDocument);
    ASSERT_FALSE(wrapped.empty());
    // The output may use only the Base64 alphabet, with no line breaks.
    EXPECT_EQ(wrapped.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    // Key block of 512 bytes, then the document padded to whole blocks of 16.
    EXPECT_EQ(Assistant::Base64Decode(wrapped).size(), 512 + (kDocument.size() / 16 + 1) * 16);

    // The assistant reads the same DER key file that the tool wrote.
    EXPECT_EQ(Assistant::UnwrapConfiguration(wrapped, ReadFile(ToolKeys::Key())), kDocument);

    // The input is given once as a file and once as "-" on standard input, and both must print the
    // document exactly.
    const ToolRun fromFile =
        RunConfigTool({"unwrap", "--key", ToolKeys::Key(), File("wrapped.txt", wrapped)});
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, kDocument);
    const ToolRun fromStdin = RunConfigTool({"unwrap", "--key", ToolKeys::Key(), "-"}, wrapped);
    EXPECT_EQ(fromStdin.out, kDocument);
}

TEST_F(ConfigToolTest, UnwrapRefusesWithOneLineOfReason) {
    const std::string padded = "<checkitems a='1'/>\n";  // its wrapping ends in "=="
    const std::string wrapped = Wrap(padded);
    ASSERT_TRUE(wrapped.ends_with("=="));
    std::string tampered = wrapped;
    // The character 10 from the end is set to 'A', or to 'B' if it was already 'A', so it always
    // changes and falls inside the body.
    tampered[tampered.size() - 10] = tampered[tampered.size() - 10] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        std::string key;
        std::string text;
        const char* reason;
    };
    // The wrong-key reason is "", which matches any message, because whether padding or the digest
    // catches it varies from run to run.
    const Case cases[] = {
        {"plain text", ToolKeys::Key(), padded, "not Base64"},
        {"line break after the padding", ToolKeys::Key(), wrapped + "\n", "digest"},
        {"damaged body", ToolKeys::Key(), tampered, "digest"},
        {"wrong key", ToolKeys::OtherKey(), wrapped, ""},
        {"public key given as the key", ToolKeys::Pub(), wrapped, "private key"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunConfigTool({"unwrap", "--key", c.key, "-"}, c.text);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_TRUE(run.err.starts_with("norvale-config: does not unwrap: ")) << c.name << run.err;
        // There must be exactly one newline, at the very end: a single line of reason.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << run.err;
    }
}

TEST_F(ConfigToolTest, WrapNeedsAnRsaPublicKey) {
    const std::string input = File("in.xml", kDocument);
    // The private DER key given as a public key must be refused. A missing file must be named,
    // with nothing on standard output.
    const ToolRun der = RunConfigTool({"wrap", "--public-key", ToolKeys::Key(), input});
    EXPECT_EQ(der.exitCode, 1);
    EXPECT_NE(der.err.find("not an RSA public key"), std::string::npos) << der.err;
    const ToolRun missing =
        RunConfigTool({"wrap", "--public-key", (dir_ / "missing.pub").string(), input});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("missing.pub"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");
}

TEST_F(ConfigToolTest, LintListsWhatTheAssistantReads) {
    const ToolRun run = RunConfigTool({"lint", File("in.xml", kDocument)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Items are numbered from 0 and attributes appear sorted by name: Driver is "item 1" with
    // keyid, name, type, unlike the document's order. Backslashes in entry paths are printed
    // doubled.
    for (const char* line : {
             "plain document\n",
             "root: version=\"7\"\n",
             "  group \"registry\": 2 entries\n",
             "    entry \"HKCU\\\\Software\\\\Test\" name=\"EnableHttp1_1\" type=\"reg_dword\" "
             "value=\"1\"\n",
             "  \"bank_url\" = \"https://www.bank.example/\"\n",
             "items: 2\n",
             "  item 1: keyid=\"096E0201\" name=\"Driver\" type=\"key\"\n",
             "    installer \"control.exe\" md5=\"00\"\n",
             "appinfo: version=\"2.1.0.0\"\n",
             "  installer \"setup.exe\"\n",
         }) {
        EXPECT_NE(run.out.find(line), std::string::npos) << "missing: " << line << run.out;
    }
    // This document must produce no warnings.
    EXPECT_EQ(run.out.find("warning"), std::string::npos);
}

TEST_F(ConfigToolTest, LintJsonOfPlainAndProtectedDocumentsAgree) {
    const ToolRun plain = RunConfigTool({"lint", "-", "--json"}, kDocument);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const auto json = nlohmann::json::parse(plain.out);
    EXPECT_EQ(json["ok"], true);
    EXPECT_EQ(json["protected"], false);
    EXPECT_EQ(json["root"], nlohmann::json({{"version", "7"}}));
    ASSERT_EQ(json["groups"].size(), 2u);
    EXPECT_EQ(json["groups"][0]["type"], "registry");
    EXPECT_EQ(json["groups"][0]["entries"][1]["attributes"]["name"], "Start Page");
    EXPECT_EQ(json["data"], nlohmann::json({{"bank_url", "https://www.bank.example/"}}));
    ASSERT_EQ(json["items"].size(), 2u);
    EXPECT_EQ(json["items"][0]["detect"][0]["text"], "{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(json["appinfo"]["installer"][0]["text"], "setup.exe");
    EXPECT_TRUE(json["warnings"].empty());

    const ToolRun wrapped =
        RunConfigTool({"lint", "--key", ToolKeys::Key(), "--json", "-"}, Wrap(kDocument));
    ASSERT_EQ(wrapped.exitCode, 0) << wrapped.err;
    auto unwrapped = nlohmann::json::parse(wrapped.out);
    EXPECT_EQ(unwrapped["protected"], true);
    unwrapped["protected"] = false;
    EXPECT_EQ(unwrapped, json);
}

TEST_F(ConfigToolTest, LintSaysWhatIsWrong) {
    struct Case {
        const char* name;
        std::vector<std::string> keyArgs;
        std::string document;
        const char* problem;
    };
    // Each problem must appear in both modes: as text on stderr with stdout empty, and as JSON on
    // stdout with "ok" false and the same words in "error".
    const Case cases[] = {
        {"malformed", {}, "<checkitems><item></checkitems>", "malformed XML"},
        {"two roots", {}, "<checkitems/><checkitems/>", "more than one root"},
        {"other root", {}, "<items/>", "the root element is <items>, not <checkitems>"},
        {"protected without key", {}, Wrap(kDocument), "give --key"},
        {"protected with the wrong key",
         {"--key", ToolKeys::OtherKey()},
         Wrap(kDocument),
         "does not unwrap"},
        {"empty", {}, "", "the document is empty"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"lint"};
        args.insert(args.end(), c.keyArgs.begin(), c.keyArgs.end());
        args.push_back("-");
        const ToolRun text = RunConfigTool(args, c.document);
        EXPECT_EQ(text.exitCode, 1) << c.name;
        EXPECT_EQ(text.out, "") << c.name;
        EXPECT_NE(text.err.find(c.problem), std::string::npos) << c.name << ": " << text.err;

        args.push_back("--json");
        const ToolRun json = RunConfigTool(args, c.document);
        EXPECT_EQ(json.exitCode, 1) << c.name;
        const auto parsed = nlohmann::json::parse(json.out);
        EXPECT_EQ(parsed["ok"], false) << c.name;
        EXPECT_NE(parsed["error"].get<std::string>().find(c.problem), std::string::npos) << c.name;
    }
}

TEST_F(ConfigToolTest, LintWarnsOfItemsBeforeTheData) {
    // Items that come before the last data element are not read. "lost" is dropped, "kept" becomes
    // item 0, and a warning counts 1 element.
    const ToolRun run = RunConfigTool(
        {"lint", "-"},
        R"(<checkitems><item name="lost"/><data name="d">x</data><item name="kept"/></checkitems>)");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("items: 1\n  item 0: name=\"kept\"\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("warning: 1 item element(s) before the last data element are not read"),
              std::string::npos)
        << run.out;
}

TEST_F(ConfigToolTest, CommandLineUsage) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        bool onStdout;
        const char* text;
    };
    // Usage errors exit 2 on stderr, help exits 0 on stdout, and an unreadable input exits 1 with
    // the system's message. Every run here gets an empty standard input.
    const Case cases[] = {
        {{}, 2, false, "no command given"},
        {{"frobnicate"}, 2, false, "unknown command \"frobnicate\""},
        {{"--help"}, 0, true, "usage: norvale-config COMMAND"},
        {{"keygen", "--help"}, 0, true, "usage: norvale-config keygen --out PREFIX"},
        {{"wrap", "-h"}, 0, true, "usage: norvale-config wrap --public-key PREFIX.pub IN"},
        {{"unwrap", "--help"}, 0, true, "usage: norvale-config unwrap --key PREFIX.key IN"},
        {{"lint", "--help"}, 0, true, "usage: norvale-config lint [--key PREFIX.key] IN [--json]"},
        {{"keygen"}, 2, false, "keygen takes --out PREFIX"},
        {{"wrap", "in.xml"}, 2, false, "wrap takes --public-key FILE and one input"},
        {{"unwrap", "in.txt", "--key"}, 2, false, "--key needs a value"},
        {{"lint", "--bogus", "in.xml"}, 2, false, "unknown option --bogus"},
        {{"lint", "a.xml", "b.xml"}, 2, false, "lint takes one input"},
        {{"lint", "--json=yes", "a.xml"}, 2, false, "--json takes no value"},
        {{"lint", "/nonexistent/in.xml"}, 1, false, "/nonexistent/in.xml: No such file"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunConfigTool(c.args);
        std::string joined;
        for (const auto& arg : c.args) joined += arg + " ";
        EXPECT_EQ(run.exitCode, c.exitCode) << joined;
        EXPECT_NE((c.onStdout ? run.out : run.err).find(c.text), std::string::npos)
            << joined << "\nout: " << run.out << "\nerr: " << run.err;
    }
}

}  // namespace
}  // namespace Quarvel::TestSupport
