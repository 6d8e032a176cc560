// SPDX-License-Identifier: MIT
#include "ui/helpcommands.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <optional>

#include "ui/messagebox.h"

namespace tavren {

void RunHelpCommand(QWidget* owner, const QString& helppass, std::uint32_t command,
                    IHelpViewer& viewer, IMessageBox& messageBox) {
    if (helppass.isEmpty()) {
        messageBox.Show(MsgRequest{owner, kNoHelpText,
                                   owner != nullptr ? owner->windowTitle() : kAppTitle,
                                   MsgButtons::Ok, MsgIcon::Information});
        return;
    }

    // A viewer that gives up after the command has returned is shown in the
    // same box, over the window if it is still there.
    const ViewerGaveUp gaveUp = [window = QPointer<QWidget>(owner),
                                 &messageBox](const QString& reason) {
        messageBox.Show(
            MsgRequest{window.data(), reason, kAppTitle, MsgButtons::Ok, MsgIcon::None});
    };
    std::optional<QString> failure;
    try {
        const std::uintptr_t window = owner != nullptr ? owner->winId() : 0;
        const QString keyword;  // the keyword search never carries a keyword
        failure = viewer.WinHelp(window, helppass, command, keyword, gaveUp);
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }

    if (failure) {
        messageBox.Show(MsgRequest{owner, *failure, kAppTitle, MsgButtons::Ok, MsgIcon::None});
    }
}

}  // namespace tavren
