// digest_bench [MIB]: DigestFile with MD5 and SHA-1 of a MIB file (default 1024) against
// `openssl dgst`; throughput and peak resident memory of both, each in a child process.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "common/text_convert.h"
#include "network/file_helpers.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"

namespace {

namespace fs = std::filesystem;
using Quarvel::Bench::ChildRun;
using Quarvel::Bench::RunChild;

// Each side runs this many times; the best time and the largest RSS are kept.
constexpr int kRuns = 3;

// digest_bench client MACHINE WINDOWS_PATH ALGORITHM: prints the seconds and the digest.
int Client(char** argv) {
    // Client mode, run in a child so that its memory is measured alone.
    Quarvel::Platform::SetMachineDirectory(argv[2]);
    Quarvel::Platform::CurrentMachine();
    // Only DigestFile is timed here. The openssl side is timed by wall clock over its whole
    // process.
    const auto start = std::chrono::steady_clock::now();
    const std::string digest =
        Quarvel::Network::DigestFile(Quarvel::Utf8ToUtf16(argv[3]), std::atoi(argv[4]));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %s\n", seconds, digest.c_str());
    // An empty digest counts as failure.
    return digest.empty() ? 1 : 0;
}

// Bytes that no digest shortcut can skip, written in 1 MiB blocks.
void WriteData(const fs::path& path, std::uint64_t mebibytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    // Xorshift needs a nonzero state; a zero state would stay zero and write only zero bytes.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t i = 0; i < mebibytes; ++i) {
        for (char& byte : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // Each byte is the low byte of the state after one step.
            byte = static_cast<char>(state);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Returns the field at `index`, split on spaces and newlines. For "0.01 ab12\n" and index 1, the
// space at 4 moves the start to 5, and the newline at 9 ends the word, giving "ab12".
std::string Word(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find_first_of(" \n", start) + 1;
    return text.substr(start, text.find_first_of(" \n", start) - start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "client") return Client(argv);
    const std::uint64_t mebibytes = argc >= 2 ? std::strtoull(argv[1], nullptr, 10) : 1024;

    char pattern[] = "/tmp/norvale-digest-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path folder = pattern;
    const fs::path data = folder / "data.bin";
    const std::string machine = (folder / "machine").string();
    // The client gets the Windows form of the data path.
    const std::string windowsPath =
        Quarvel::Utf16ToUtf8(Quarvel::Platform::ToWindowsPath(data.string()));
    // Used to start this same binary again in client mode.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    WriteData(data, mebibytes);
    // One read first, so that both sides read from the page cache.
    {
        std::ifstream in(data, std::ios::binary);
        std::vector<char> block(1 << 20);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }

    struct Algorithm {
        const char* name;
        int number;
        const char* tool;
    };
    int status = 0;
    for (const Algorithm& algorithm :
         {Algorithm{"MD5", Quarvel::Network::kDigestMd5, "-md5"},
          Algorithm{"SHA-1", Quarvel::Network::kDigestSha1, "-sha1"}}) {
        // Starting at 1e300 lets the first run's time become the minimum.
        double mineBest = 1e300, peerBest = 1e300;
        long mineRss = 0, peerRss = 0;
        bool same = true;
        for (int run = 0; run < kRuns; ++run) {
            const ChildRun mine =
                RunChild({self, "client", machine, windowsPath, std::to_string(algorithm.number)});
            const ChildRun peer =
                RunChild({"openssl", "dgst", algorithm.tool, "-r", data.string()});
            // One failed or mismatched run marks the algorithm as differing. The client prints
            // seconds and then the digest, while openssl -r prints the digest first.
            same &= mine.exitCode == 0 && peer.exitCode == 0 &&
                    Word(mine.output, 1) == Word(peer.output, 0);
            // strtod reads the leading seconds field of the client's output.
            mineBest = std::min(mineBest, std::strtod(mine.output.c_str(), nullptr));
            peerBest = std::min(peerBest, peer.wallSeconds);
            mineRss = std::max(mineRss, mine.peakRssKiB);
            peerRss = std::max(peerRss, peer.peakRssKiB);
        }
        if (!same) {
            std::fprintf(stderr, "digest_bench: %s digests differ\n", algorithm.name);
            status = 1;
        }
        // Megabytes of 10^6 bytes: 1024 MiB is 1073741824 bytes, or about 1073.7 MB.
        const double size = static_cast<double>(mebibytes << 20) / 1e6;
        // The ratio is openssl's time over DigestFile's, so a value above 1 means DigestFile was
        // faster.
        std::printf(
            "| DigestFile %s %llu MiB vs openssl dgst | %.0f MB/s | %.0f MB/s | %.2f | "
            "%.1f MiB | %.1f MiB |\n",
            algorithm.name, static_cast<unsigned long long>(mebibytes), size / mineBest,
            size / peerBest, peerBest / mineBest, mineRss / 1024.0, peerRss / 1024.0);
    }
    fs::remove_all(folder);
    return status;
}
