#include "common/feature_switches.h"

#include <map>

namespace Quarvel {

namespace {
std::map<std::int32_t, std::int32_t>& Switches() {
    static std::map<std::int32_t, std::int32_t> switches;
    return switches;
}
}  // namespace

void SetFeatureSwitch(std::int32_t number, std::int32_t value) { Switches()[number] = value; }

// Reading never inserts: workers read the map concurrently, and an insert there would race.
std::int32_t GetFeatureSwitch(std::int32_t number) {
    const auto& switches = Switches();
    const auto it = switches.find(number);
    return it == switches.end() ? 0 : it->second;
}

}  // namespace Quarvel
