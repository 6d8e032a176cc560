// SPDX-License-Identifier: MIT
#include "platform/installpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/installsettings.h"

namespace tavren {

QString InstallPrefix() {
    // applicationDirPath() needs an application object; while there is none, the link
    // /proc/self/exe is resolved to the program file and its folder taken.
    const QString programDir = QCoreApplication::instance() != nullptr
                                   ? QCoreApplication::applicationDirPath()
                                   : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    // cleanPath folds the ".." textually: /opt/tavren/bin/.. becomes /opt/tavren.
    return QDir::cleanPath(programDir + QStringLiteral("/.."));
}

QString ResolveInstallPath(const QString& setting, const QString& prefix) {
    if (setting.isEmpty()) return {};
    if (QDir::isAbsolutePath(setting)) return setting;
    // With prefix /opt/tavren, the setting "share/a.qhc" becomes /opt/tavren/share/a.qhc.
    return QDir::cleanPath(prefix + QLatin1Char('/') + setting);
}

QString HelpPass() {
    return ResolveInstallPath(QString::fromUtf8(kHelpPassSetting), InstallPrefix());
}

QString RegistryFilePath() {
    return ResolveInstallPath(QString::fromUtf8(kRegistryFileSetting), InstallPrefix());
}

}  // namespace tavren
