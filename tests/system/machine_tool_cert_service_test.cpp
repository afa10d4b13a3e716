// norvale-machine cert and service: what the tool writes is what the assistant then sees.
#include <nlohmann/json.hpp>

#include "platform/certificate_store.h"
#include "platform/service_manager.h"
#include "system/service_control.h"
#include "system_fixture.h"
#include "test_certificate.h"
#include "tool_run.h"

namespace Quarvel::System::Testing {
namespace {

using namespace Platform;
using Quarvel::Testing::MakeCertificate;
using Quarvel::Testing::Sha1Hex;
using Quarvel::Testing::ToPem;

// Whether the assistant's process finds a certificate whose subject holds the text.
bool SubjectInStore(const char16_t* store, const std::u16string& text) {
    // A null provider opens the named system store; the search matches a subject that contains the
    // text.
    UniqueCertStore opened(CertOpenSystemStoreW(0, store));
    UniqueCertContext found(CertFindCertificateInStore(
        opened.Get(), X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W, text.c_str(), nullptr));
    return found.Get() != nullptr;
}

class MachineToolCertServiceTest : public SystemTest {
  protected:
    // Writes the bytes into the machine's files folder and returns the path given to the tool.
    std::string WriteCertificate(const std::string& name, const std::string& bytes) {
        const auto file = machine_.FilesDirectory() / name;
        WriteLinuxFile(file, bytes);
        return file.string();
    }
    // Parsing without exceptions returns a discarded value on bad output, so later size and field
    // checks fail instead of the test throwing.
    static nlohmann::json ListJson(const std::string& store) {
        const ToolRun run = RunMachineTool({"cert", "list", "--store", store, "--json"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return nlohmann::json::parse(run.out, nullptr, false);
    }
};

TEST_F(MachineToolCertServiceTest, CertAddListDeleteInPemAndDer) {
    // The root has an organization but an empty common name, and its serial is listed as the hex
    // text "39446898".
    const auto root = MakeCertificate({"CFCA Root CA", ""}, 0x39446898);
    const auto ca = MakeCertificate({"Norvale Bank", "Norvale Issuing CA"}, 7);
    struct Case {
        const char* store;
        std::vector<std::uint8_t> der;
        std::string file;
    };
    // ROOT gets a PEM file and CA gets raw DER bytes, so both input forms are read.
    const Case cases[] = {
        {"ROOT", root, WriteCertificate("root.pem", ToPem(root))},
        {"CA", ca, WriteCertificate("ca.der", std::string(ca.begin(), ca.end()))},
    };
    // Nobody could confirm in this process: the tool adds to ROOT as the administrator.
    SetRootCertificateConfirmation(nullptr);
    for (const Case& c : cases) {
        const ToolRun add = RunMachineTool({"cert", "add", "--store", c.store, c.file});
        ASSERT_EQ(add.exitCode, 0) << add.err;
    }
    EXPECT_TRUE(SubjectInStore(u"ROOT", u"CFCA Root CA"));
    EXPECT_TRUE(SubjectInStore(u"CA", u"Norvale Issuing CA"));

    const nlohmann::json roots = ListJson("ROOT");
    ASSERT_EQ(roots.size(), 1u) << roots.dump();
    EXPECT_EQ(roots[0]["organization"], "CFCA Root CA");
    EXPECT_EQ(roots[0]["commonName"], "");
    EXPECT_EQ(roots[0]["thumbprint"], Sha1Hex(root));
    EXPECT_EQ(roots[0]["serial"], "39446898");
    EXPECT_LT(roots[0]["notBefore"].get<std::string>(), roots[0]["notAfter"].get<std::string>());

    const std::string thumbprint = Sha1Hex(ca);
    // Deleting by the lowercase thumbprint shows that thumbprints match without regard to case.
    std::string lower = thumbprint;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The CA certificate is not in ROOT, so this delete exits 1 and removes nothing.
    const ToolRun wrongStore =
        RunMachineTool({"cert", "delete", "--store", "ROOT", "--thumbprint", thumbprint});
    EXPECT_EQ(wrongStore.exitCode, 1);
    const ToolRun del = RunMachineTool({"cert", "delete", "--store", "CA", "--thumbprint", lower});
    ASSERT_EQ(del.exitCode, 0) << del.err;
    EXPECT_TRUE(ListJson("CA").empty());
    // The wrong-store delete left the root certificate in place.
    EXPECT_EQ(ListJson("ROOT").size(), 1u);
}

TEST_F(MachineToolCertServiceTest, CertRefusesWhatIsNoCertificateOrStore) {
    // A PEM header with no end line and a body that is no certificate.
    const std::string junk = WriteCertificate("junk.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n");
    const std::string good = WriteCertificate("good.pem", ToPem(MakeCertificate({"X", ""})));
    // A bad certificate, an unknown store, a store given without --store, and a listing of an
    // unknown store each exit 1, with an error starting "norvale-machine:".
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"cert", "add", "--store", "CA", junk},
          {"cert", "add", "--store", "NOSUCH", good},
          {"cert", "add", "CA", good},
          {"cert", "list", "--store", "NOSUCH"}}) {
        const ToolRun run = RunMachineTool(args);
        EXPECT_EQ(run.exitCode, 1) << args[1] << " " << args.back();
        EXPECT_NE(run.err.find("norvale-machine:"), std::string::npos);
    }
    // None of the failed runs added anything to CA.
    EXPECT_TRUE(ListJson("CA").empty());
}

// A disabled service cannot be started through ServiceControl, and a second add under the same
// name exits 1.
TEST_F(MachineToolCertServiceTest, ServiceAddSetQueryDriveWhatServiceControlSees) {
    ASSERT_EQ(RunMachineTool({"service", "add", "NorvaleGuard", "--start", "disabled"}).exitCode,
              0);
    EXPECT_EQ(RunMachineTool({"service", "add", "NorvaleGuard"}).exitCode, 1) << "exists";
    {
        ServiceControl service;
        ASSERT_EQ(service.Open(u"NorvaleGuard"), S_OK);
        EXPECT_EQ(service.StartAndWait(), HResultFromWin32(ERROR_SERVICE_DISABLED));
    }
    // Sets demand start, a start-pending state with one pending query, and a wait hint of 500.
    const ToolRun set =
        RunMachineTool({"service", "set", "NorvaleGuard", "--start", "demand", "--state",
                        "start-pending", "--pending-queries", "1", "--wait-hint", "500"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const ToolRun query = RunMachineTool({"service", "query", "NorvaleGuard", "--json"});
    ASSERT_EQ(query.exitCode, 0) << query.err;
    const auto json = nlohmann::json::parse(query.out, nullptr, false);
    EXPECT_EQ(json["start"], "demand");
    EXPECT_EQ(json["state"], "start-pending");
    EXPECT_EQ(json["waitHint"], 500);
    // The pending-query count comes back as the text "1", while waitHint is a number.
    EXPECT_EQ(json["pendingQueries"], "1");
    {
        ServiceControl service;
        ASSERT_EQ(service.Open(u"NorvaleGuard"), S_OK);
        SERVICE_STATUS status = {};
        ASSERT_EQ(service.QueryStatus(&status), S_OK);
        // One pending query was set, and this status query finds the service running.
        EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING)
            << "the pending start ended at this query";
    }
    // An unknown service, the paused state, a non-numeric pending-query count and a query of an
    // unknown service each exit 1.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"service", "set", "NoSuchService", "--state", "running"},
          {"service", "set", "NorvaleGuard", "--state", "paused"},
          {"service", "set", "NorvaleGuard", "--pending-queries", "soon"},
          {"service", "query", "NoSuchService"}}) {
        EXPECT_EQ(RunMachineTool(args).exitCode, 1) << args[2] << " " << args.back();
    }
}

}  // namespace
}  // namespace Quarvel::System::Testing
