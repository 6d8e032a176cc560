// SPDX-License-Identifier: MIT
#include "app/teardown.h"

#include <QPointer>
#include <QWidget>
#include <charconv>
#include <vector>

#include "ui/forms.h"
#include "ui/messagebox.h"
#include "ui/twips.h"

namespace tavren {

// Closes the other windows, then passes the main window's frame to the store as twips text.
// TwipsText() widens to 64 bits before multiplying, and takes the length from to_chars, which
// writes no terminator.
QString TwipsText(int pixels) {
    const long long twips = static_cast<long long>(pixels) * kTwipsPerPixel;
    char text[24];
    const auto result = std::to_chars(std::begin(text), std::end(text), twips);
    return QString::fromLatin1(text, static_cast<qsizetype>(result.ptr - text));
}

void UnloadMainWindow(QWidget& mainWindow, ISettingsStore& store) {
    // Closing one window may destroy another; guarded pointers notice it.
    std::vector<QPointer<QWidget>> loaded;
    for (QWidget* form : Forms::Loaded()) {
        loaded.emplace_back(form);
    }
    // Walks backwards, so A, B, C are closed as C, B, A; an entry whose window is already
    // destroyed is null and skipped.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        if (!it->isNull() && it->data() != &mainWindow) {
            (*it)->close();
        }
    }
    // A minimized window leaves the stored placement as it was; the other windows have been told
    // to close by now.
    if (mainWindow.windowState() & Qt::WindowMinimized) {
        return;
    }
    // Each value is read from the window just before its own write.
    const auto write = [&](const QString& key, int pixels) {
        store.WriteSetting(kAppTitle, kSettingsSection, key, TwipsText(pixels));
    };
    write(QStringLiteral("MainLeft"), mainWindow.frameGeometry().left());
    write(QStringLiteral("MainTop"), mainWindow.frameGeometry().top());
    write(QStringLiteral("MainWidth"), mainWindow.frameGeometry().width());
    write(QStringLiteral("MainHeight"), mainWindow.frameGeometry().height());
}

}  // namespace tavren
