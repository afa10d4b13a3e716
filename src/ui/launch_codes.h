// The secrets of the loopback bridge: the session secret of the run and the one-time launch
// code that the page exchanges for it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace Quarvel::UI {

// `bytes` random bytes from the kernel's CSPRNG, as lower-case hex. Throws std::system_error
// when the kernel gives none.
std::string RandomToken(std::size_t bytes);
// Compares in time that does not depend on where the texts differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

class LaunchCode {
  public:
    using Clock = std::chrono::steady_clock;

    LaunchCode(std::string code, Clock::time_point issued, std::chrono::milliseconds lifetime)
        : code_(std::move(code)), expires_(issued + lifetime) {}

    const std::string& Code() const { return code_; }
    // True once: for the right code, before it expires. Every later call is false.
    bool Redeem(std::string_view presented, Clock::time_point now);

  private:
    std::string code_;
    Clock::time_point expires_;
    bool used_ = false;
};

}  // namespace Quarvel::UI
