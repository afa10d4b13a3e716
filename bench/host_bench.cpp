// host_bench [LINES]: the "host" check (hosts file read, then the bank's name searched with its
// pattern) over a hosts file of LINES lines (default 1,000,000, an ad-blocking list with the
// bank's name mapped near the end), against std::regex with the same pattern and against
// `grep -E -i` with the equivalent line pattern; time and peak resident memory of each, each in
// a child process. std::regex is stopped after HOST_BENCH_REGEX_LIMIT seconds (default 600).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "assistant/engine/host_pattern.h"
#include "assistant/engine/network_kinds.h"
#include "child_run.h"
#include "platform/machine_image.h"
#include "platform/path_mapping.h"

namespace {

namespace fs = std::filesystem;
using Quarvel::Bench::ChildRun;
using Quarvel::Bench::RunChild;

constexpr char kBankHost[] = "ebank.norvale-bank.example";

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fs::path ImageHostsFile(const std::string& machine) {
    Quarvel::Platform::SetMachineDirectory(machine);
    Quarvel::Platform::CurrentMachine();
    Quarvel::Platform::ResolvedPath resolved;
    Quarvel::Platform::ResolveNativeWindowsPath(u"C:\\Windows\\System32\\drivers\\etc\\hosts",
                                                &resolved);
    return resolved.linuxPath;
}

// host_bench check MACHINE: the kind's check run; prints the seconds and 1 when the bank's name
// is redirected.
int CheckClient(const std::string& machine) {
    Quarvel::Platform::SetMachineDirectory(machine);
    Quarvel::Platform::CurrentMachine();
    Quarvel::Assistant::CheckFixHost kind;
    Quarvel::Model::ConfigEntry entry;
    entry.text = kBankHost;
    const auto start = std::chrono::steady_clock::now();
    if (kind.BeginCheck() != Quarvel::Assistant::CheckStatus::Ok) return 2;
    const bool redirected = kind.Check(entry) == Quarvel::Assistant::CheckStatus::Failed;
    std::printf("%.6f %d\n", Since(start), redirected ? 1 : 0);
    return 0;
}

// host_bench regex FILE: the same search with std::regex (the text prepared as the kind does).
int RegexClient(const std::string& file, unsigned limitSeconds) {
    alarm(limitSeconds);
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    text = "\n" + text + "\n";
    const std::regex pattern(Quarvel::Assistant::HostPattern(kBankHost),
                             std::regex::ECMAScript | std::regex::icase);
    const bool redirected = std::regex_search(text, pattern);
    std::printf("%.6f %d\n", Since(start), redirected ? 1 : 0);
    return 0;
}

void WriteHostsFile(const fs::path& path, long lines) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "# Copyright (c) 1993-2009 Microsoft Corp.\r\n#\r\n127.0.0.1       localhost\r\n";
    const long bankLine = lines > 2000 ? lines - 1000 : lines / 2;
    for (long i = 0; i < lines - 4; ++i) {
        out << "0.0.0.0 ads" << i << ".tracker" << (i % 997) << ".example.net\r\n";
        if (i == bankLine) out << "10.9.8.7\t" << kBankHost << "\r\n";
    }
}

std::string Result(const ChildRun& run, bool timed, double* seconds) {
    if (run.exitCode != 0) return run.exitCode == -1 ? "stopped or crashed" : "failed";
    *seconds = timed ? std::strtod(run.output.c_str(), nullptr) : run.wallSeconds;
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "check") return CheckClient(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "regex")
        return RegexClient(argv[2], static_cast<unsigned>(std::atoi(argv[3])));
    const long lines = argc >= 2 ? std::atol(argv[1]) : 1000000;
    const char* limitText = std::getenv("HOST_BENCH_REGEX_LIMIT");
    const unsigned limit = limitText ? static_cast<unsigned>(std::atoi(limitText)) : 600;

    char folderPattern[] = "/tmp/norvale-host-bench-XXXXXX";
    if (mkdtemp(folderPattern) == nullptr) return 1;
    const fs::path folder = folderPattern;
    const std::string machine = (folder / "machine").string();
    const fs::path hosts = ImageHostsFile(machine);
    Quarvel::Platform::ResetCurrentMachine();
    WriteHostsFile(hosts, lines);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string linePattern =
        std::string("^[[:space:][:digit:].]+") +
        "ebank\\.norvale-bank\\.example[[:space:]]*(#.*[[:space:]])?\r?$";

    // Best of three for the check and grep; std::regex once (it is the slow one).
    double mine = 1e300, peer = 1e300, regex = 0;
    long mineRss = 0, peerRss = 0;
    bool agree = true;
    for (int run = 0; run < 3; ++run) {
        const ChildRun check = RunChild({self, "check", machine});
        const ChildRun grep = RunChild({"grep", "-E", "-i", "-c", linePattern, hosts.string()});
        double seconds = 0;
        if (!Result(check, true, &seconds).empty()) {
            std::fprintf(stderr, "host_bench: the check failed\n");
            return 1;
        }
        mine = std::min(mine, seconds);
        peer = std::min(peer, grep.wallSeconds);
        mineRss = std::max(mineRss, check.peakRssKiB);
        peerRss = std::max(peerRss, grep.peakRssKiB);
        agree &= check.output.find(" 1") != std::string::npos && grep.output == "1\n";
    }
    const ChildRun regexRun = RunChild({self, "regex", hosts.string(), std::to_string(limit)});
    const std::string regexFailure = Result(regexRun, true, &regex);
    if (!agree) std::fprintf(stderr, "host_bench: the check and grep disagree\n");

    std::printf(
        "| Host check, %ld lines, vs grep -E -i | %.3f s | %.3f s | %.2f | %.1f MiB | "
        "%.1f MiB |\n",
        lines, mine, peer, mine / peer, mineRss / 1024.0, peerRss / 1024.0);
    if (regexFailure.empty()) {
        std::printf(
            "| Host check, %ld lines, vs std::regex | %.3f s | %.3f s | %.2f | %.1f MiB | "
            "%.1f MiB |\n",
            lines, mine, regex, mine / regex, mineRss / 1024.0, regexRun.peakRssKiB / 1024.0);
    } else {
        std::printf(
            "| Host check, %ld lines, vs std::regex | %.3f s | %s after %.1f s | – | "
            "%.1f MiB | %.1f MiB |\n",
            lines, mine, regexFailure.c_str(), regexRun.wallSeconds, mineRss / 1024.0,
            regexRun.peakRssKiB / 1024.0);
    }
    fs::remove_all(folder);
    return agree ? 0 : 1;
}
