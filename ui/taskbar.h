// SPDX-License-Identifier: MIT
// Keeping a window off the task bar.
#pragma once

class QWidget;

namespace tavren {

// Sets _NET_WM_STATE_SKIP_TASKBAR on the window's X11 window. Call it while the
// window is still unmapped, so that the window manager reads it at the mapping;
// Qt merges its own states into the property and keeps this one. Does nothing
// on other platforms.
void SetSkipTaskbar(QWidget* window);

}  // namespace tavren
