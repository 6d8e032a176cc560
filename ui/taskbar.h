// SPDX-License-Identifier: MIT
// Keeping a window off the task bar without losing the keyboard focus.
//
// A window manager reads _NET_WM_STATE when it maps a window, and openbox
// gives no focus to a normal window that asks to be kept off the task bar:
// not when it is mapped, and not when a window above it closes (its focus
// fallback passes over such windows). So the state is asked for only once the
// window is mapped, with the client message that window managers take for
// mapped windows, and a window asks to be activated again when a modal box
// over it has closed.
#pragma once

class QWidget;

namespace tavren {

// From the window's first map on, asks the window manager to keep it off the
// task bar (_NET_WM_STATE_SKIP_TASKBAR), again after every later map. Call it
// once, before the window is first shown. Does nothing off X11.
void KeepOffTaskbar(QWidget* window);

// After a modal box over `owner` has closed: asks for the window of `owner`
// to be activated, so that it takes the keyboard input again. Nothing happens
// for a null owner or a hidden or minimized window.
void ActivateAfterModal(QWidget* owner);

}  // namespace tavren
