/*
 * Stores a progress procedure and its context as decimal text in an entry's reserved attributes,
 * and parses them back into a ProgressTarget for the fix that downloads.
 */
#include "assistant/engine/progress_attributes.h"

#include <charconv>
#include <string>

namespace Quarvel::Assistant {

namespace {

std::uint64_t ReadNumber(const std::string& text) {
    std::uint64_t value = 0;
    // from_chars stops at the first non-digit, so "12x" reads 12. A leading "-" or space, or a
    // number above 2^64-1, fails and reads 0.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : 0;
}

}  // namespace

void WriteProgressAttributes(Model::ConfigEntry& entry, Network::DownloadProgressProc procedure,
                             std::int32_t context) {
    const auto address = reinterpret_cast<std::uintptr_t>(procedure);
    entry.attributes.Insert(kDownloadNotifyAttribute, std::to_string(address));
    const auto widened = static_cast<std::uint64_t>(static_cast<std::int64_t>(context));
    entry.attributes.Insert(kProgressContextAttribute, std::to_string(widened));
}

ProgressTarget ReadProgressAttributes(const Model::ConfigEntry& entry) {
    ProgressTarget target;
    static_assert(sizeof(std::uintptr_t) <= sizeof(std::uint64_t));
    const std::uint64_t address = ReadNumber(entry.attributes.Get(kDownloadNotifyAttribute));
    target.procedure =
        reinterpret_cast<Network::DownloadProgressProc>(static_cast<std::uintptr_t>(address));
    // The cast keeps the low 32 bits: 18446744073709551615 becomes 4294967295.
    target.context =
        static_cast<std::uint32_t>(ReadNumber(entry.attributes.Get(kProgressContextAttribute)));
    return target;
}

}  // namespace Quarvel::Assistant
