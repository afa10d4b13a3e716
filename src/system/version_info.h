// The fixed file-version record of a version resource (VS_FIXEDFILEINFO), with the field
// names and the signature Windows uses.
#pragma once

#include <array>
#include <cstdint>

#include "common/win32_types.h"

namespace Quarvel::System {

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// A four-part version A.B.C.D.
using FourPartVersion = std::array<std::uint16_t, 4>;

inline constexpr DWORD VersionHigh(const FourPartVersion& v) {
    return (DWORD{v[0]} << 16) | v[1];
}
inline constexpr DWORD VersionLow(const FourPartVersion& v) {
    return (DWORD{v[2]} << 16) | v[3];
}

}  // namespace Quarvel::System
