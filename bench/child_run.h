// Runs a benchmark's child process and measures it from the outside: wall time, peak resident
// memory (through bench_rss) and what it printed.
#pragma once

#include <string>
#include <vector>

namespace Quarvel::Bench {

struct ChildRun {
    int exitCode = -1;
    double wallSeconds = 0;
    long peakRssKiB = 0;
    std::string output;  // standard output
};

// argv[0] is the program (searched on PATH). Throws std::runtime_error when it cannot start.
ChildRun RunChild(const std::vector<std::string>& argv);

}  // namespace Quarvel::Bench
