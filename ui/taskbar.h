// SPDX-License-Identifier: MIT
// Keeping a window off the task bar without losing the keyboard focus, and
// its frame without the boxes it must not have.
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

// Keeps the window manager from offering a minimize or maximize box for the
// window. The Motif hints that Qt writes for a window without those boxes
// leave the minimize and maximize functions out, which most window managers
// follow; openbox reads only the move and resize functions from them and
// offers to minimize any normal, dialog or utility window, and leaves both
// boxes out only for a toolbar or menu window. Under openbox the window is
// therefore described as a toolbar (_NET_WM_WINDOW_TYPE_TOOLBAR, the kinds Qt
// wrote behind it) before it is first mapped, when openbox reads the kind.
// Call it before the window is first shown; does nothing off X11.
void KeepMinimizeBoxOff(QWidget* window);

// After a modal box over `owner` has closed: asks for the window of `owner`
// to be activated, so that it takes the keyboard input again. Nothing happens
// for a null owner or a hidden or minimized window.
void ActivateAfterModal(QWidget* owner);

}  // namespace tavren
