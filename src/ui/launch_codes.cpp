/*
 * Makes random hex tokens from getrandom and compares secrets without stopping at the first
 * differing byte. LaunchCode lets its code be redeemed at most once, and only before its deadline.
 */
#include "ui/launch_codes.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace Quarvel::UI {

std::string RandomToken(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    std::size_t filled = 0;
    // getrandom may fill fewer bytes than asked for, so it is called again until every byte is
    // filled.
    while (filled < bytes) {
        const ssize_t n = getrandom(raw.data() + filled, bytes - filled, 0);
        // A call cut short by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    token.reserve(bytes * 2);
    for (const unsigned char b : raw) {
        // Each byte becomes two characters, high nibble first: 0xa7 becomes "a7", so the token is
        // twice as long as bytes.
        token += kHex[b >> 4];
        token += kHex[b & 0xF];
    }
    return token;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

bool LaunchCode::Redeem(std::string_view presented, Clock::time_point now) {
    // A wrong or late attempt leaves used_ unchanged; only a successful redeem sets it. The
    // deadline itself already counts as expired.
    if (used_ || now >= expires_ || !ConstantTimeEquals(presented, code_)) return false;
    used_ = true;
    return true;
}

}  // namespace Quarvel::UI
