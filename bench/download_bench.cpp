// download_bench [MIB]: DownloadToFile of a MIB body (default 1024) from the loopback test
// server, against `curl -o` of the same URL; throughput and peak resident memory of both.
// Each side runs in a child process of its own so that its memory is measured alone.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "child_run.h"
#include "common/text_convert.h"
#include "network/download_service.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"
#include "support/http_test_server.h"

namespace {

namespace fs = std::filesystem;
using Quarvel::Bench::ChildRun;
using Quarvel::Bench::RunChild;

// Both sides run this many times; the best time and the largest RSS are kept.
constexpr int kRuns = 3;

// download_bench client MACHINE URL WINDOWS_PATH: prints the transfer's seconds and result.
int Client(char** argv) {
    Quarvel::Platform::SetMachineDirectory(argv[2]);
    Quarvel::Platform::CurrentMachine();
    const auto start = std::chrono::steady_clock::now();
    const Quarvel::HRESULT result = Quarvel::Network::DownloadToFile(
        Quarvel::Utf8ToUtf16(argv[3]), Quarvel::Utf8ToUtf16(argv[4]), nullptr, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Prints the seconds, then the HRESULT as an integer; the parent parses only the seconds.
    std::printf("%.6f %d\n", seconds, result);
    return result == Quarvel::S_OK ? 0 : 1;
}

struct Side {
    double bestSeconds = 1e300;
    long peakRssKiB = 0;
};

// Keeps the fastest time and the largest RSS seen across runs.
void Record(Side& side, double seconds, long rss) {
    side.bestSeconds = std::min(side.bestSeconds, seconds);
    side.peakRssKiB = std::max(side.peakRssKiB, rss);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "client") return Client(argv);
    const std::uint64_t mebibytes = argc >= 2 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    // 1024 MiB gives 1073741824 bytes, the size that both downloads must match.
    const std::uint64_t size = mebibytes << 20;

    char pattern[] = "/tmp/norvale-download-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path folder = pattern;
    const std::string machine = (folder / "machine").string();
    const fs::path ours = folder / "ours.bin";
    const fs::path theirs = folder / "curl.bin";
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    // The server lives for the whole loop, so both sides fetch the same URL from it.
    Quarvel::TestSupport::HttpTestServer server;
    server.Serve("/payload.bin", Quarvel::TestSupport::HttpReply::Pattern(size));
    const std::string url = server.Url("/payload.bin");

    Side norvale;
    Side curl;
    bool ok = true;
    // The loop stops after the first failed run.
    for (int run = 0; run < kRuns && ok; ++run) {
        const ChildRun mine =
            RunChild({self, "client", machine, url,
                      Quarvel::Utf16ToUtf8(Quarvel::Platform::ToWindowsPath(ours.string()))});
        // Success also requires the file to have exactly the served size.
        ok &= mine.exitCode == 0 && fs::file_size(ours) == size;
        Record(norvale, std::strtod(mine.output.c_str(), nullptr), mine.peakRssKiB);
        // Removed after each run so the next run starts with no existing file.
        fs::remove(ours);

        const ChildRun peer =
            RunChild({"curl", "-s", "-o", theirs.string(), "-w", "%{time_total}", url});
        ok &= peer.exitCode == 0 && fs::file_size(theirs) == size;
        Record(curl, std::strtod(peer.output.c_str(), nullptr), peer.peakRssKiB);
        fs::remove(theirs);
    }
    // The folder is removed before reporting, whether the runs succeeded or not.
    fs::remove_all(folder);
    if (!ok) {
        std::fprintf(stderr, "download_bench: a transfer failed\n");
        return 1;
    }
    // 1073741824 bytes in 0.5 s gives about 2147 MB/s.
    const double mine = static_cast<double>(size) / 1e6 / norvale.bestSeconds;
    const double peer = static_cast<double>(size) / 1e6 / curl.bestSeconds;
    // A ratio above 1 means DownloadToFile was faster than curl.
    std::printf(
        "| DownloadToFile %llu MiB vs curl -o | %.0f MB/s | %.0f MB/s | %.2f | %.1f MiB | "
        "%.1f MiB |\n",
        static_cast<unsigned long long>(mebibytes), mine, peer, mine / peer,
        norvale.peakRssKiB / 1024.0, curl.peakRssKiB / 1024.0);
    return 0;
}
