// Kind "cfca": the five CFCA certificates found by their organization in the user's stores and
// imported where missing, with the user's answer to the root certificate's confirmation.
#include "assistant/engine/certificate_operations.h"
#include "assistant/engine/cfca_certificates.h"
#include "assistant/engine/check_fix_factory.h"
#include "engine_fixture.h"
#include "platform/certificate_store.h"

namespace Quarvel::Assistant::Testing {
namespace {

using S = CheckStatus;

class CfcaKindTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        SetCfcaCertificateFolder(NORVALE_CFCA_FOLDER);
        Platform::SetRootCertificateConfirmation([this](const Platform::RootCertificatePrompt& p) {
            prompts_.push_back(p.subject);
            return acceptRoot_;
        });
    }
    void TearDown() override {
        Platform::SetRootCertificateConfirmation(nullptr);
        SetCfcaCertificateFolder({});
        EngineTest::TearDown();
    }
    static void Import(std::size_t index) {
        const CfcaCertificate& certificate = CfcaCertificates()[index];
        const auto der = LoadCfcaCertificate(certificate);
        ASSERT_FALSE(der.empty()) << certificate.file;
        ASSERT_EQ(AddCertificate(der, certificate.store), S_OK) << certificate.file;
    }
    static bool Present(std::size_t index) {
        const CfcaCertificate& certificate = CfcaCertificates()[index];
        return FindCertificate(certificate.name, certificate.store,
                               CertificateMatch::Organization) == S_OK;
    }
    static S BeginCheck() { return GetCheckFix("cfca")->BeginCheck(); }
    static S BeginFix() { return GetCheckFix("cfca")->BeginFix(); }

    bool acceptRoot_ = true;
    std::vector<std::u16string> prompts_;
};

TEST_F(CfcaKindTest, TheDataFilesHoldTheFiveCertificates) {
    for (const CfcaCertificate& certificate : CfcaCertificates()) {
        EXPECT_FALSE(LoadCfcaCertificate(certificate).empty()) << certificate.file;
    }
    // The published root is carried byte for byte.
    EXPECT_EQ(LoadCfcaCertificate(CfcaCertificates()[0]).size(), 717u);
}

TEST_F(CfcaKindTest, OnlyTheMissingCertificateIsImported) {
    for (std::size_t i = 0; i < 4; ++i) Import(i);
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(BeginCheck(), S::Failed);
    EXPECT_EQ(BeginFix(), S::Ok);
    // The root was there already: nobody is asked again.
    EXPECT_EQ(prompts_.size(), 1u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(Present(i)) << i;
    EXPECT_EQ(BeginCheck(), S::Ok);
}

TEST_F(CfcaKindTest, ALongerNameDoesNotStandForTheShorterOne) {
    // Everything but "CFCA Operation CA": the search for it finds "CFCA Operation CA1", whose
    // organization is not the one asked for.
    for (std::size_t i : {0u, 1u, 3u, 4u}) Import(i);
    EXPECT_FALSE(Present(2));
    EXPECT_EQ(BeginCheck(), S::Failed);
}

TEST_F(CfcaKindTest, ARefusedRootCancelsTheImport) {
    acceptRoot_ = false;
    EXPECT_EQ(BeginCheck(), S::Failed);
    EXPECT_EQ(BeginFix(), S::Cancelled);
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0], u"CFCA Root CA");
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(Present(i)) << i;

    acceptRoot_ = true;
    EXPECT_EQ(BeginFix(), S::Ok);
    EXPECT_EQ(BeginCheck(), S::Ok);
}

TEST_F(CfcaKindTest, AMissingDataFileFailsTheImport) {
    SetCfcaCertificateFolder(machine_.FilesDirectory());
    EXPECT_EQ(BeginFix(), S::Failed);
    EXPECT_TRUE(prompts_.empty());
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
