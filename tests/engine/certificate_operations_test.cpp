// FindCertificate and AddCertificate on the user's certificate stores of a fresh image, with
// certificates made for each test.
#include <optional>
#include <vector>

#include "assistant/engine/certificate_operations.h"
#include "common/text_convert.h"
#include "engine_fixture.h"
#include "platform/certificate_store.h"
#include "platform/registry_api.h"
#include "system/test_certificate.h"

namespace Quarvel::Assistant::Testing {
namespace {

using namespace Platform;
using Quarvel::Testing::CertificateSubject;
using Quarvel::Testing::MakeCertificate;
using Quarvel::Testing::Sha1Hex;

// Gives the registry path under the current user where a store keeps one subkey per certificate.
// The store name is used exactly as given.
std::u16string CertificatesKey(const std::u16string& store) {
    return u"Software\\Microsoft\\SystemCertificates\\" + store + u"\\Certificates";
}

// Lists the subkey names of a store's Certificates key. A store that cannot be opened yields an
// empty list instead of failing the test.
std::vector<std::u16string> Thumbprints(const std::u16string& store) {
    UniqueHKey key;
    std::vector<std::u16string> names;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CertificatesKey(store), 0, KEY_READ, key.Put()) !=
        ERROR_SUCCESS) {
        return names;
    }
    std::u16string name;
    // The index loop stops at the first enumeration result other than ERROR_SUCCESS, whether that
    // is the end of the list or an error.
    for (DWORD i = 0; RegEnumKeyExW(key.Get(), i, &name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    return names;
}

// TearDown drops any confirmation hook before the base teardown, so a hook that captures this
// fixture never outlives it.
class CertificateOperationsTest : public EngineTest {
  protected:
    void TearDown() override {
        SetRootCertificateConfirmation(nullptr);
        EngineTest::TearDown();
    }
    // Answers the confirmation box and remembers what it showed.
    void AnswerRootPrompt(bool accept) {
        // The hook captures this, so prompts_ belongs to the current test. Each call records the
        // prompt before giving the fixed answer.
        SetRootCertificateConfirmation([this, accept](const RootCertificatePrompt& prompt) {
            prompts_.push_back(prompt);
            return accept;
        });
    }

    std::vector<RootCertificatePrompt> prompts_;
};

TEST_F(CertificateOperationsTest, FindsByTheExactAttributeAmongSubjectsThatContainTheName) {
    // Decoys that the subject search finds for "CFCA Operation CA" but whose organization differs.
    for (const char* decoy : {"CFCA Operation CA1", "CFCA Operation CA2", "CFCA Operation CA10"}) {
        // The first subject field becomes the organization and the second the common name, as the
        // later cases on the two-field certificate show. The decoys therefore carry only an
        // organization.
        ASSERT_EQ(AddCertificate(MakeCertificate({decoy, ""}), u"CA"), S_OK);
    }
    ASSERT_EQ(AddCertificate(MakeCertificate({"Norvale Bank", "Norvale Test Root"}), u"CA"), S_OK);

    struct Case {
        const char16_t* name;
        const char16_t* store;
        CertificateMatch match;
        HRESULT result;
    };
    // The search finds subjects that contain the name, ignoring case, and the match kind then
    // compares one attribute exactly. The decoys' bare prefix finds all three but equals none of
    // them, the lowercased full name finds one but fails the exact comparison, and Any accepts the
    // first hit. Store names also ignore case.
    const Case cases[] = {
        {u"CFCA Operation CA", u"CA", CertificateMatch::Organization, E_FAIL},
        {u"CFCA Operation CA2", u"CA", CertificateMatch::Organization, S_OK},
        {u"cfca operation ca2", u"CA", CertificateMatch::Organization, E_FAIL},  // equal exactly
        {u"cfca operation", u"ca", CertificateMatch::Any, S_OK},  // the search ignores case
        {u"Norvale Test Root", u"CA", CertificateMatch::CommonName, S_OK},
        {u"Norvale Test", u"CA", CertificateMatch::CommonName, E_FAIL},
        {u"Norvale Test Root", u"CA", CertificateMatch::Organization, E_FAIL},
        {u"Norvale Bank", u"CA", CertificateMatch::Organization, S_OK},
        {u"CFCA Operation CA2", u"ROOT", CertificateMatch::Organization, E_FAIL},
        {u"CFCA", u"NoSuchStore", CertificateMatch::Any, E_FAIL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindCertificate(c.name, c.store, c.match), c.result)
            << Utf16ToUtf8(c.name) << " in " << Utf16ToUtf8(c.store);
    }
    // Once the exact one is there, the search goes on past the decoys to find it.
    ASSERT_EQ(AddCertificate(MakeCertificate({"CFCA Operation CA", ""}), u"CA"), S_OK);
    EXPECT_EQ(FindCertificate(u"CFCA Operation CA", u"CA", CertificateMatch::Organization), S_OK);
}

// The cases share one ROOT store and run in order, so the accepted case leaves the certificate in
// place for the last one.
TEST_F(CertificateOperationsTest, ANewRootCertificateIsAddedOnlyWhenTheUserAgrees) {
    const std::vector<std::uint8_t> der = MakeCertificate({"CFCA Root CA", ""});
    struct Case {
        const char* what;
        std::optional<bool> answer;  // no hook: nobody to ask
        HRESULT result;
        std::size_t prompts;
    };
    // The first two cases leave the store empty, the third stores the certificate, and the fourth
    // finds it already present, so its refusing hook is never called.
    const Case cases[] = {
        {"no box", std::nullopt, E_ABORT, 0},
        {"refused", false, E_ABORT, 1},
        {"accepted", true, S_OK, 1},
        {"present already", false, S_OK, 0},  // a replacement asks no one
    };
    for (const Case& c : cases) {
        prompts_.clear();
        // With no answer the hook is cleared, and a new root certificate is then refused with
        // E_ABORT because nobody can confirm it.
        if (c.answer) {
            AnswerRootPrompt(*c.answer);
        } else {
            SetRootCertificateConfirmation(nullptr);
        }
        EXPECT_EQ(AddCertificate(der, u"ROOT"), c.result) << c.what;
        EXPECT_EQ(prompts_.size(), c.prompts) << c.what;
        // Success, and only success, puts the certificate in the store, which is checked both by
        // listing subkeys and by searching on the organization.
        const bool stored = c.result == S_OK;
        EXPECT_EQ(Thumbprints(u"Root").size(), stored ? 1u : 0u) << c.what;
        EXPECT_EQ(FindCertificate(u"CFCA Root CA", u"ROOT", CertificateMatch::Organization),
                  stored ? S_OK : E_FAIL)
            << c.what;
    }
    ASSERT_FALSE(Thumbprints(u"Root").empty());
    // The store names the certificate's subkey after the SHA-1 of its DER bytes, written as hex in
    // the same form Sha1Hex produces.
    EXPECT_EQ(Utf16ToUtf8(Thumbprints(u"Root")[0]), Sha1Hex(der));
}

TEST_F(CertificateOperationsTest, ThePromptNamesTheCertificate) {
    const std::vector<std::uint8_t> der = MakeCertificate({"CFCA Root CA", ""});
    AnswerRootPrompt(true);
    ASSERT_EQ(AddCertificate(der, u"ROOT"), S_OK);
    ASSERT_EQ(prompts_.size(), 1u);
    // The prompt shows the subject field that was set, and the thumbprint it shows matches the
    // name of the store's subkey.
    EXPECT_EQ(prompts_[0].subject, u"CFCA Root CA");
    EXPECT_EQ(Utf16ToUtf8(prompts_[0].thumbprint), Sha1Hex(der));
}

TEST_F(CertificateOperationsTest, OtherStoresTakeCertificatesWithoutAsking) {
    // A hook that fails the test if it is ever called shows that no prompt is raised outside ROOT,
    // including on the second add.
    SetRootCertificateConfirmation([](const RootCertificatePrompt&) -> bool {
        ADD_FAILURE() << "asked for a certificate outside ROOT";
        return false;
    });
    const std::vector<std::uint8_t> der = MakeCertificate({"CFCA Policy CA", ""});
    EXPECT_EQ(AddCertificate(der, u"CA"), S_OK);
    EXPECT_EQ(AddCertificate(der, u"CA"), S_OK) << "replacing it";
    // Adding the same bytes twice replaces the certificate instead of duplicating it, so one
    // subkey remains.
    EXPECT_EQ(Thumbprints(u"CA").size(), 1u);
    EXPECT_EQ(FindCertificate(u"CFCA Policy CA", u"CA", CertificateMatch::Organization), S_OK);
}

TEST_F(CertificateOperationsTest, BytesThatAreNoCertificateAndMissingStoresFail) {
    std::vector<std::uint8_t> der = MakeCertificate({"CFCA Policy CA", ""});
    // Truncated bytes, bytes with one extra trailing byte and an empty buffer are all rejected, so
    // the parse must use up the input exactly.
    std::vector<std::uint8_t> cut(der.begin(), der.end() - 10);
    std::vector<std::uint8_t> extra = der;
    extra.push_back(0);
    EXPECT_EQ(AddCertificate(cut, u"CA"), E_FAIL);
    EXPECT_EQ(AddCertificate(extra, u"CA"), E_FAIL);
    EXPECT_EQ(AddCertificate({}, u"CA"), E_FAIL);
    EXPECT_EQ(AddCertificate(der, u"NoSuchStore"), E_FAIL);
    // None of the failed adds left anything in the CA store.
    EXPECT_TRUE(Thumbprints(u"CA").empty());
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
