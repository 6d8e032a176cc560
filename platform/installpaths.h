// SPDX-License-Identifier: MIT
// Where the shipped files lie. The installation settings name them relative to
// the installation prefix, which is the folder above the program's own folder:
// <prefix>/bin/tavren. The build tree has the same layout, so a program run
// from it finds what the build put in <build>/share/tavren.
#pragma once

#include <QString>

namespace tavren {

// The folder above the folder of the running program.
QString InstallPrefix();

// A path setting of the installation: empty stays empty, an absolute path is
// used as it stands, a relative one is taken below prefix.
QString ResolveInstallPath(const QString& setting, const QString& prefix);

// `helppass`: the help collection that the help commands pass to the viewer;
// empty when Tavren has no help.
QString HelpPass();

// The registry export file that the system information launcher reads.
QString RegistryFilePath();

}  // namespace tavren
