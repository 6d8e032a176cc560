// SPDX-License-Identifier: MIT
#include "app/settingsstore.h"

#include <QSettings>
#include <QStandardPaths>

namespace tavren {

// Writes each setting through a QSettings object opened for that one call, so nothing but the
// folder is kept between writes.
QtSettingsStore::QtSettingsStore(QString configFolder) : configFolder_(std::move(configFolder)) {}

QString QtSettingsStore::FilePath(const QString& application) const {
    const QString folder =
        configFolder_.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            : configFolder_;
    // With the folder /tmp/c, the application Tavren gives /tmp/c/Tavren/Tavren.conf.
    return folder + QLatin1Char('/') + application + QLatin1Char('/') + application +
           QStringLiteral(".conf");
}

void QtSettingsStore::WriteSetting(const QString& application, const QString& section,
                                   const QString& key, const QString& value) {
    QSettings settings(FilePath(application), QSettings::NativeFormat);
    // The group prefixes the key: section Settings and key MainLeft are stored as
    // Settings/MainLeft.
    settings.beginGroup(section);
    settings.setValue(key, value);
    settings.endGroup();
    // A refused write is not reported: the window closes all the same.
    settings.sync();
}

}  // namespace tavren
