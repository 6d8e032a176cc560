// SPDX-License-Identifier: MIT
// Module1: the start-up of the process and the wiring of the main window to
// the commands that live outside it.
#pragma once

#include <QPointer>

#include "ui/frmmain.h"

namespace tavren::Module1 {

// The start-up procedure: creates the one frmMain and shows it modeless at the
// window system's default place. Reads no command line, no settings, no file.
void Main();

// The main-window reference, set once by Main(). It does not keep the process
// alive: the window deletes itself when closed.
QPointer<frmMain>& MainForm();

// The services of the real application: the message box, the conversion, the
// quit command and the teardown over the user's settings store.
MainServices ApplicationServices();

// The help commands and the About dialog: fills helpContents, helpSearch and
// about. Until they are wired these three menu items do nothing.
void WireHelpAndAbout(MainServices& services);

}  // namespace tavren::Module1
