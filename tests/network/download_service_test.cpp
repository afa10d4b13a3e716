// The download service over the shared agent: the relax switch per transfer and the progress
// records handed to the progress procedure.
#include "network/download_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/feature_switches.h"
#include "scratch_machine.h"
#include "support/http_test_server.h"

namespace Quarvel::Network {
namespace {

using Testing::ScratchMachine;
using TestSupport::BodyFraming;
using TestSupport::HttpReply;
using TestSupport::HttpTestServer;

// Copies url and file out at the moment of each report, next to the whole record, so later checks
// compare text held by the test.
struct SeenRecord {
    std::u16string url;
    std::u16string file;
    DownloadProgressInfo info;
};

// Global because Remember is a plain function with no context argument. SetUp empties it before
// each test.
std::vector<SeenRecord> g_records;

bool Remember(DownloadProgressInfo* info) {
    g_records.push_back({info->url, info->file, *info});
    return false;  // ignored: a download cannot be stopped from here
}

class DownloadServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { g_records.clear(); }
    // Turns the switch back off even when a test stops midway, so relaxed certificates never carry
    // into the next test.
    void TearDown() override { SetFeatureSwitch(kSwitchRelaxCertificates, 0); }

    // A Windows path for a file in the scratch machine's Files folder.
    std::u16string Target(const char* name) const {
        return machine.WindowsPath(machine.Files() / name);
    }

    ScratchMachine machine;
    HttpTestServer server;
};

TEST_F(DownloadServiceTest, RelaxSwitchIsReadForEveryTransfer) {
    // Each of the three transfers below reads the switch again: it fails, then succeeds once
    // relaxed, then fails again after the reset.
    HttpTestServer secure(HttpTestServer::Scheme::kHttps);
    secure.Serve("/config", HttpReply::Text("<config/>"));
    std::string body;
    EXPECT_EQ(DownloadToString(secure.WideUrl("/config"), body),
              HResultFromWin32(ERROR_WINHTTP_SECURE_FAILURE));
    SetFeatureSwitch(kSwitchRelaxCertificates, 1);
    EXPECT_EQ(DownloadToString(secure.WideUrl("/config"), body), S_OK);
    EXPECT_EQ(body, "<config/>");
    SetFeatureSwitch(kSwitchRelaxCertificates, 0);
    EXPECT_EQ(DownloadToString(secure.WideUrl("/config"), body),
              HResultFromWin32(ERROR_WINHTTP_SECURE_FAILURE));
    // The first request carries the agent's User-Agent header.
    EXPECT_EQ(secure.Requests().at(0).Header("User-Agent"), "Mozilla/5.0");
}

TEST_F(DownloadServiceTest, PercentIsExactForLargeDownloads) {
    // 30 MB, a pause, then the last 20 MB: one report falls on 30 MB exactly.
    HttpReply reply = HttpReply::Pattern(50'000'000);
    // The body is sent as a 30 MB piece, a one-second pause, then the remaining 20 MB.
    reply.pieceSize = 30'000'000;
    reply.pause = std::chrono::milliseconds(1000);
    server.Serve("/setup.exe", reply);
    const std::u16string url = server.WideUrl("/setup.exe");
    const std::u16string file = Target("setup.exe");

    // The context value 77 comes back unchanged in every record.
    ASSERT_EQ(DownloadToFile(url, file, &Remember, 77), S_OK);
    ASSERT_GE(g_records.size(), 2u);
    bool sawThirtyMegabytes = false;
    for (const SeenRecord& record : g_records) {
        EXPECT_EQ(record.url, url);
        EXPECT_EQ(record.file, file);
        EXPECT_EQ(record.info.context, 77u);
        EXPECT_TRUE(record.info.running);
        EXPECT_EQ(record.info.total, 50'000'000);
        // The product is computed in 64 bits because received times 100 overflows 32 bits. For
        // example, 30,000,000 * 100 / 50,000,000 = 60.
        EXPECT_EQ(record.info.percent, std::int64_t{record.info.received} * 100 / 50'000'000);
        if (record.info.received == 30'000'000) {
            sawThirtyMegabytes = true;
            EXPECT_EQ(record.info.percent, 60);
        }
    }
    EXPECT_TRUE(sawThirtyMegabytes);
    // The final record reports completion: 50,000,000 of 50,000,000 gives 100.
    EXPECT_EQ(g_records.back().info.percent, 100);
    EXPECT_EQ(std::filesystem::file_size(machine.Files() / "setup.exe"), 50'000'000u);
}

TEST_F(DownloadServiceTest, ErrorStatusGivesOneReportWithoutProgress) {
    // The server does not serve this path, so the reply is an error status. The call still returns
    // S_OK and leaves no file behind.
    EXPECT_EQ(DownloadToFile(server.WideUrl("/missing.exe"), Target("missing.exe"), &Remember, 5),
              S_OK);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_FALSE(g_records[0].info.running);
    EXPECT_EQ(g_records[0].info.received, 0);
    EXPECT_EQ(g_records[0].info.percent, 0);
    EXPECT_EQ(g_records[0].info.context, 5u);
    EXPECT_FALSE(std::filesystem::exists(machine.Files() / "missing.exe"));
}

TEST_F(DownloadServiceTest, ReportsWithoutLengthOrAfterFailure) {
    HttpReply unknown = HttpReply::Pattern(3000);
    // Chunked framing sends no Content-Length, so the total stays unknown.
    unknown.framing = BodyFraming::kChunked;
    unknown.pieceSize = 1000;
    unknown.pause = std::chrono::milliseconds(50);
    server.Serve("/unknown", unknown);
    HttpReply cut = HttpReply::Pattern(3000);
    // The server announces 3000 bytes and stops after 1000. The failure record then shows received
    // 0 with the announced total of 3000.
    cut.cutAfter = 1000;
    server.Serve("/cut", cut);

    // Without a length, progress says 0 % and completion 100 %.
    ASSERT_EQ(DownloadToFile(server.WideUrl("/unknown"), Target("unknown"), &Remember, 0), S_OK);
    ASSERT_GE(g_records.size(), 2u);
    // Every record but the last is a progress record, and each has percent 0 and total 0.
    for (std::size_t i = 0; i + 1 < g_records.size(); ++i) {
        EXPECT_EQ(g_records[i].info.percent, 0);
        EXPECT_EQ(g_records[i].info.total, 0);
    }
    EXPECT_EQ(g_records.back().info.percent, 100);
    EXPECT_EQ(g_records.back().info.received, 3000);

    g_records.clear();
    EXPECT_EQ(DownloadToFile(server.WideUrl("/cut"), Target("cut"), &Remember, 0), E_FAIL);
    ASSERT_FALSE(g_records.empty());
    EXPECT_FALSE(g_records.back().info.running);
    EXPECT_EQ(g_records.back().info.received, 0);
    EXPECT_EQ(g_records.back().info.percent, 0);
    EXPECT_EQ(g_records.back().info.total, 3000);
}

}  // namespace
}  // namespace Quarvel::Network
