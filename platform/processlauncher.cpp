// SPDX-License-Identifier: MIT
#include "platform/processlauncher.h"

#include <QProcess>

namespace tavren {

// Refuses an empty name before it touches QProcess, then starts the program detached and passes on
// QProcess's error text when that fails.
std::optional<QString> DetachedProcessLauncher::Launch(const QString& program) {
    if (program.isEmpty()) return QStringLiteral("No program to start");
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    if (!process.startDetached()) return process.errorString();
    return std::nullopt;
}

}  // namespace tavren
