// SPDX-License-Identifier: MIT
// The real services of the application, made in one place. Module1 builds
// them once at start-up and hands them down; the windows and commands of ui/
// see them only through their interfaces.
#pragma once

#include "app/settingsstore.h"
#include "platform/filetest.h"
#include "platform/helpviewer.h"
#include "platform/processlauncher.h"
#include "platform/registryfile.h"
#include "ui/messagebox.h"
#include "ui/sysinfo.h"

namespace tavren {

struct AppServices {
    // The registry is read from the shipped registry file.
    AppServices();

    QtMessageBox messageBox;
    RegistryFile registry;
    StatFileTest fileTest;
    DetachedProcessLauncher launcher;
    AssistantHelpViewer helpViewer;
    // The user's settings store, in the user's configuration folder.
    QtSettingsStore settings;

    // The services of the system information launcher, for as long as these live.
    SysInfoServices SysInfo() { return {registry, fileTest, launcher, messageBox}; }
};

}  // namespace tavren
