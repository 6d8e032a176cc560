// SPDX-License-Identifier: MIT
#include "ui/helpcommands.h"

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

    std::optional<QString> failure;
    try {
        const std::uintptr_t window = owner != nullptr ? owner->winId() : 0;
        const QString keyword;  // the keyword search never carries a keyword
        failure = viewer.WinHelp(window, helppass, command, keyword);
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
