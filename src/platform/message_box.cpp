/*
 * Sends MessageBoxW to a process-wide handler, or writes the caption and text to standard error
 * and answers IDOK when no handler is set.
 */
#include "platform/message_box.h"

#include <iostream>
#include <mutex>

#include "common/text_convert.h"

namespace Quarvel::Platform {

namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

int MessageBoxW(const void*, std::u16string_view text, std::u16string_view caption, UINT type) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(g_mutex);
        // The handler is copied under the lock and called outside it, so a handler may replace the
        // handler without deadlocking.
        handler = g_handler;
    }
    if (handler) return handler(text, caption, type);
    std::cerr << Utf16ToUtf8(caption) << ": " << Utf16ToUtf8(text) << "\n";
    return IDOK;
}

}  // namespace Quarvel::Platform
