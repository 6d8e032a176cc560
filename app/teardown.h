// SPDX-License-Identifier: MIT
// The unload handler of the main window: unloads the other loaded windows and
// writes the window placement.
#pragma once

#include <QString>

#include "app/settingsstore.h"

class QWidget;

namespace tavren {

inline const QString kSettingsSection = QStringLiteral("Settings");

// A length in logical pixels as twips in decimal text: classic locale, no
// grouping, no decimal point, a leading minus sign when negative.
QString TwipsText(int pixels);

// Unloads every loaded window other than `mainWindow`, newest first; then,
// unless `mainWindow` is minimized, writes its outer rectangle under
// "Tavren" / "Settings".
void UnloadMainWindow(QWidget& mainWindow, ISettingsStore& store);

}  // namespace tavren
