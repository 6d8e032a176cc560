// SPDX-License-Identifier: MIT
#include "platform/helpviewer.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <utility>

#include "platform/assistantcopy.h"

namespace tavren {

QString FindAssistant() {
    const QString own =
        QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/assistant");
    const QFileInfo info(own);
    if (info.isFile() && info.isExecutable()) return own;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("assistant"));
    return onPath.isEmpty() ? QStringLiteral("assistant") : onPath;
}

QStringList AssistantArguments(const QString& collectionFile, std::uint32_t command) {
    QStringList arguments{QStringLiteral("-collectionFile"), collectionFile};
    switch (command) {
        case HELP_CONTENTS:
            arguments << QStringLiteral("-showUrl") << kHelpContentsUrl
                      << QStringLiteral("-activate") << QStringLiteral("contents");
            return arguments;
        case HELP_PARTIALKEY:
            // Not -activateKeyword: given an empty keyword it searches for its own name.
            arguments << QStringLiteral("-activate") << QStringLiteral("index");
            return arguments;
        default:
            return {};
    }
}

AssistantHelpViewer::AssistantHelpViewer(QString program) : program_(std::move(program)) {}

std::optional<QString> AssistantHelpViewer::WinHelp(std::uintptr_t /*owner*/,
                                                    const QString& helpFile, std::uint32_t command,
                                                    const QString& /*data*/) {
    const QStringList arguments = AssistantArguments(helpFile, command);
    if (arguments.isEmpty()) {
        return QStringLiteral("Help command %1 is not supported").arg(command);
    }
    // Assistant's copy of the collection may name the help of another
    // installation, or one that is gone.
    RefreshAssistantCopy(helpFile);

    QProcess process;
    process.setProgram(program_.isEmpty() ? FindAssistant() : program_);
    process.setArguments(arguments);
    // The help is Japanese like the rest of the interface; the viewer's own
    // menus and tabs follow it whatever the user's locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ja"));
    environment.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("ja_JP.UTF-8"));
    process.setProcessEnvironment(environment);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) return process.errorString();
    lastProcessId_ = pid;
    return std::nullopt;
}

}  // namespace tavren
