// bridge_bench [CALLS]: external.callc("get_pageNumber") through the loopback transport, sent
// by a plain HTTP client exactly as the page's bridge script sends it, against a bare GET of
// the page's own HTML from the same server in the same run (the two interleaved, CALLS each,
// default 10,000). Prints one row of the bridge table: p50 and p99 of both and their ratios.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench_program.h"
#include "bridge_client.h"

namespace {

using Quarvel::Bench::BenchProgram;
using Quarvel::Bench::BridgeClient;

constexpr int kWarmUp = 500;
constexpr const char* kStaticPath = "/index.html";
// The body the bridge script posts for callc("get_pageNumber"): the name, the four arguments
// the page leaves undefined, the page's id and no carried asynchronous calls.
constexpr const char* kCallcBody =
    R"({"name":{"t":"bstr","v":"get_pageNumber"},)"
    R"("args":[{"t":"empty"},{"t":"empty"},{"t":"empty"},{"t":"empty"}],)"
    R"("page":"bridge-bench","carry":[]})";
constexpr const char* kCallcResult = R"({"value":{"t":"i4","v":0}})";

struct Timer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double Milliseconds() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }
};

// Nearest-rank percentile of sorted samples.
double Percentile(const std::vector<double>& sorted, double fraction) {
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * sorted.size()));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

int Measure(int calls) {
    BenchProgram program(NORVALE_PROGRAM, NORVALE_MACHINE_TOOL);
    BridgeClient client(program.LaunchUrl());
    std::string error;
    if (!client.Exchange(error)) {
        std::fprintf(stderr, "bridge_bench: %s\n", error.c_str());
        return 1;
    }
    std::string response;
    if (client.Callc(kCallcBody, response) != 200 || response != kCallcResult) {
        std::fprintf(stderr, "bridge_bench: callc answered %s\n", response.c_str());
        return 1;
    }
    if (client.Get(kStaticPath, response) != 200) {
        std::fprintf(stderr, "bridge_bench: GET %s failed\n", kStaticPath);
        return 1;
    }
    for (int i = 0; i < kWarmUp; ++i) {
        client.Callc(kCallcBody, response);
        client.Get(kStaticPath, response);
    }
    std::vector<double> callc;
    std::vector<double> bare;
    callc.reserve(calls);
    bare.reserve(calls);
    int failures = 0;
    for (int i = 0; i < calls; ++i) {
        Timer call;
        failures += client.Callc(kCallcBody, response) != 200;
        callc.push_back(call.Milliseconds());
        Timer get;
        failures += client.Get(kStaticPath, response) != 200;
        bare.push_back(get.Milliseconds());
    }
    if (failures != 0) {
        std::fprintf(stderr, "bridge_bench: %d requests failed\n", failures);
        return 1;
    }
    std::sort(callc.begin(), callc.end());
    std::sort(bare.begin(), bare.end());
    const double callcP50 = Percentile(callc, 0.5);
    const double bareP50 = Percentile(bare, 0.5);
    const double callcP99 = Percentile(callc, 0.99);
    const double bareP99 = Percentile(bare, 0.99);
    std::printf(
        "| plain client (libcurl): callc vs GET %s | %.3f ms | %.3f ms | %.2f | %.3f ms | "
        "%.3f ms | %.2f |\n",
        kStaticPath, callcP50, bareP50, callcP50 / bareP50, callcP99, bareP99, callcP99 / bareP99);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc >= 2 ? std::atoi(argv[1]) : 10000;
    if (calls <= 0) {
        std::fprintf(stderr, "usage: bridge_bench [CALLS]\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int result = 1;
    try {
        result = Measure(calls);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bridge_bench: %s\n", e.what());
    }
    curl_global_cleanup();
    return result;
}
