// MessageBoxW of the machine. The program connects its own dialogs through a handler; until it
// does, the box is written to standard error and answered with its first button.
#pragma once

#include <functional>
#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::Platform {

inline constexpr UINT MB_OK = 0x0;
inline constexpr int IDOK = 1;

// (text, caption, type) -> the button chosen (IDOK ...).
using MessageBoxHandler =
    std::function<int(std::u16string_view text, std::u16string_view caption, UINT type)>;

// Replaces the handler for the whole process; an empty one restores standard error.
void SetMessageBoxHandler(MessageBoxHandler handler);

// The owner window is not kept: the machine has no windows of its own.
int MessageBoxW(const void* owner, std::u16string_view text, std::u16string_view caption,
                UINT type);

}  // namespace Quarvel::Platform
