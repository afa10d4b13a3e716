/*
 * Probes a URL by running one GET on a detached thread and waiting for it on a condition variable
 * until the time-out. Both sides hold ProbeState through a shared_ptr, so a thread that outlives
 * the waiting caller still writes into live memory.
 */
#include "app/url_probe.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/feature_switches.h"
#include "network/assistant_http.h"

namespace Quarvel {

namespace {

// Shared between the caller and the probe thread, so that an abandoned probe still has
// somewhere to finish.
struct ProbeState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::int32_t exitCode = 0;
};

// Any exchange that Get completes with a non-negative result counts as reachable, whatever its
// HTTP status. A transport error thrown by the agent reads as unreachable.
std::int32_t RunProbe(const std::u16string& url, bool relaxCertificates) {
    try {
        Network::AssistantHttp agent;
        agent.SetRelaxCertificateChecks(relaxCertificates);
        std::string scratch;
        return agent.Get(url, {}, scratch) >= 0 ? 1 : 0;
    } catch (const Network::WinHttpAgentError&) {
        return 0;
    }
}

}  // namespace

std::int32_t ProbeUrl(std::u16string_view url, std::uint32_t timeoutMs) {
    auto state = std::make_shared<ProbeState>();
    const bool relax = GetFeatureSwitch(kSwitchRelaxCertificates) != 0;
    try {
        std::thread([state, target = std::u16string(url), relax] {
            const std::int32_t code = RunProbe(target, relax);
            std::lock_guard lock(state->mutex);
            state->exitCode = code;
            state->finished = true;
            state->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return 0;
    }
    std::unique_lock lock(state->mutex);
    // The predicate guards against spurious wake-ups. On a time-out the thread is left to finish
    // into the shared state on its own.
    if (!state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return state->finished; })) {
        return 0;
    }
    return state->exitCode;
}

}  // namespace Quarvel
