// SPDX-License-Identifier: MIT
// Module1 (the historical name of the start-up module): the start-up of the
// process and the composition root, where the real services are made and the
// main window is wired to them and to the commands that live outside it.
#pragma once

#include <memory>

#include "app/appservices.h"
#include "ui/frmmain.h"

namespace tavren::Module1 {

// The start-up procedure: makes the real services, creates the one frmMain on
// them and shows it modeless at the window system's default place. Reads no
// command line, no settings, no file. Returns the window, which deletes
// itself when closed.
frmMain* Main();

// What the main window is given over the real services: the message box, the
// file dialog, the conversion, the quit command, the help commands, the About
// dialog and the teardown over the settings store. Every operation keeps
// `services` alive for as long as the window holds it.
MainServices MainWindowServices(const std::shared_ptr<AppServices>& services);

}  // namespace tavren::Module1
