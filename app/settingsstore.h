// SPDX-License-Identifier: MIT
// The per-user settings store. The application only ever writes to it.
#pragma once

#include <QString>

namespace tavren {

class ISettingsStore {
  public:
    virtual ~ISettingsStore() = default;
    // Stores `value` under application, section and key, replacing an earlier
    // value; missing levels are created on the way.
    virtual void WriteSetting(const QString& application, const QString& section,
                              const QString& key, const QString& value) = 0;
};

// The store on QSettings in the native format: the file
// <config folder>/<application>/<application>.conf with one group per section,
// where the config folder is $XDG_CONFIG_HOME (normally ~/.config). So the
// window placement lands in ~/.config/Tavren/Tavren.conf, group [Settings].
class QtSettingsStore final : public ISettingsStore {
  public:
    // An empty folder means the user's configuration folder.
    explicit QtSettingsStore(QString configFolder = {});

    void WriteSetting(const QString& application, const QString& section, const QString& key,
                      const QString& value) override;

    // The file that holds the settings of `application`.
    QString FilePath(const QString& application) const;

  private:
    QString configFolder_;
};

}  // namespace tavren
