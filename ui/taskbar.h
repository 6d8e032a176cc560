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
// once, before the window is first shown. Does nothing off X11, and nothing
// under mutter, whose Alt+Tab reaches only windows with a task-bar entry.
void KeepOffTaskbar(QWidget* window);

// Keeps the window manager from offering a minimize or maximize box for a
// dialog (one with an owner). The Motif hints that Qt writes for a window
// without those boxes leave the minimize and maximize functions out, which
// most window managers follow; openbox reads only the move and resize
// functions from them and offers to minimize any normal, dialog or utility
// window, and leaves both boxes out only for a toolbar or menu window. Under
// openbox the window is therefore described as a toolbar
// (_NET_WM_WINDOW_TYPE_TOOLBAR, the kinds Qt wrote behind it) before it is
// first mapped, when openbox reads the kind. A toolbar is left out of
// openbox's Alt+Tab unless a window of its own application has the focus, so
// this is only for a modal dialog, which openbox keeps in Alt+Tab as long as
// it is open. Call it before the window is first shown; does nothing off X11.
void KeepMinimizeBoxOff(QWidget* window);

// Keeps a main window that has no task-bar button within reach of Alt+Tab.
// Openbox leaves a normal window that skips the task bar out of its window
// switcher, but keeps a dialog that does in it, minimized or not; under
// openbox the window is therefore described as a dialog
// (_NET_WM_WINDOW_TYPE_DIALOG, the kinds Qt wrote behind it) before it is
// first mapped. Openbox then offers to minimize it, and Alt+Tab brings it
// back. Call it before the window is first shown; does nothing off X11.
void KeepInWindowSwitcher(QWidget* window);

// After a modal box over `owner` has closed: asks for the window of `owner`
// to be activated, so that it takes the keyboard input again. Nothing happens
// for a null owner or a hidden or minimized window.
void ActivateAfterModal(QWidget* owner);

}  // namespace tavren
