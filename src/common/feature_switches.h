// The process-wide numbered feature switches, set on the main thread during start-up.
#pragma once

#include <cstdint>

namespace Quarvel {

inline constexpr std::int32_t kSwitchCachedConfiguration = 1000;
inline constexpr std::int32_t kSwitchRelaxCertificates = 1001;
inline constexpr std::int32_t kSwitchProtectedConfiguration = 1002;
inline constexpr std::int32_t kSwitchDownloadBesideProgram = 1004;

void SetFeatureSwitch(std::int32_t number, std::int32_t value);
// A switch that was never set reads as 0.
std::int32_t GetFeatureSwitch(std::int32_t number);

}  // namespace Quarvel
