// Helpers for tests that run the message loop on the test's thread.
#pragma once

#include "ui/message_loop.h"

// After the project headers: glib.h makes TRUE and FALSE macros.
#include <glib.h>

namespace Quarvel::UI::Test {

// Whether a quit is waiting for the message loop; the answer consumes it. The loop is run with
// a lowest-priority source that ends it when nothing else did.
inline bool TakePendingQuit() {
    constexpr int kNoQuit = 77;
    static bool fired;
    fired = false;
    const guint guard = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer) -> gboolean {
            fired = true;
            PostQuitMessage(kNoQuit);
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
    RunMessageLoop();
    if (!fired) g_source_remove(guard);
    return !fired;
}

}  // namespace Quarvel::UI::Test
