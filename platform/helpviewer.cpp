// SPDX-License-Identifier: MIT
#include "platform/helpviewer.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <memory>
#include <utility>

#include "platform/assistantcopy.h"

namespace tavren {

QString FindAssistant() {
    QString own = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/assistant");
    const QFileInfo info(own);
    if (info.isFile() && info.isExecutable()) return own;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("assistant"));
    return onPath.isEmpty() ? QStringLiteral("assistant") : onPath;
}

QStringList AssistantArguments(const QString& collectionFile, std::uint32_t command) {
    QStringList arguments{QStringLiteral("-collectionFile"), collectionFile};
    // Opened large enough that a page of the help shows beside the contents
    // without a horizontal scroll bar.
    const QStringList size{QStringLiteral("-qwindowgeometry"), kViewerSize};
    switch (command) {
        case HELP_CONTENTS:
            arguments << QStringLiteral("-showUrl") << kHelpContentsUrl
                      << QStringLiteral("-activate") << QStringLiteral("contents") << size;
            return arguments;
        case HELP_PARTIALKEY:
            // Not -activateKeyword: given an empty keyword it searches for its own name.
            arguments << QStringLiteral("-activate") << QStringLiteral("index") << size;
            return arguments;
        default:
            return {};
    }
}

std::optional<QString> ViewerGaveUpReason(qint64 elapsedMs, int exitCode, bool crashed,
                                          const QByteArray& errorOutput) {
    if (elapsedMs > kViewerGaveUpWithinMs || (!crashed && exitCode == 0)) return std::nullopt;
    // Ended by someone (the user, the session), not by a fault of its own.
    if (crashed &&
        (exitCode == SIGTERM || exitCode == SIGKILL || exitCode == SIGINT || exitCode == SIGHUP)) {
        return std::nullopt;
    }
    QString reason = crashed ? kViewerCrashedText + QStringLiteral("\nシグナル: %1").arg(exitCode)
                             : kViewerGaveUpText + QStringLiteral("\n終了コード: %1").arg(exitCode);
    // Its message comes first; a blank line separates it from what follows.
    constexpr int kMaxLines = 10;
    constexpr int kMaxChars = 1000;
    QStringList message;
    for (const QString& line : QString::fromLocal8Bit(errorOutput).split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (text.isEmpty()) {
            if (message.isEmpty()) continue;
            break;
        }
        message << text;
        if (message.size() == kMaxLines) break;
    }
    if (!message.isEmpty()) {
        reason += QStringLiteral("\n\n") + message.join(QLatin1Char('\n')).left(kMaxChars);
    }
    return reason;
}

AssistantHelpViewer::AssistantHelpViewer(QString program) : program_(std::move(program)) {}

std::optional<QString> AssistantHelpViewer::WinHelp(std::uintptr_t /*owner: see the class*/,
                                                    const QString& helpFile, std::uint32_t command,
                                                    const QString& /*data*/,
                                                    const ViewerGaveUp& gaveUp) {
    const QStringList arguments = AssistantArguments(helpFile, command);
    if (arguments.isEmpty()) {
        return QStringLiteral("Help command %1 is not supported").arg(command);
    }
    // Assistant's copy of the collection may name the help of another
    // installation, or one that is gone.
    RefreshAssistantCopy(helpFile);

    // One viewer at a time: the one a request before started ends, and the
    // new one opens where this request asks.
    if (last_ != nullptr && last_->state() != QProcess::NotRunning) {
        last_->terminate();
        last_->waitForFinished(3000);
    }

    // Deleted once Assistant has ended; destroying it before would end Assistant.
    auto* process = new QProcess;
    last_ = process;
    process->setProgram(program_.isEmpty() ? FindAssistant() : program_);
    process->setArguments(arguments);
    // The help is Japanese like the rest of the interface; the viewer's own
    // menus and tabs follow it whatever the user's locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ja"));
    environment.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("ja_JP.UTF-8"));
    process->setProcessEnvironment(environment);
    // No pipes: Assistant goes on after Tavren has ended. Its standard error
    // goes to a file that loses its name once Assistant has it open; the watch
    // below reads it through its own descriptor.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    auto errors = std::make_shared<QTemporaryFile>(QDir::tempPath() +
                                                   QStringLiteral("/tavren-assistant-XXXXXX.txt"));
    const bool capture = errors->open();
    process->setStandardErrorFile(capture ? errors->fileName() : QProcess::nullDevice());

    QElapsedTimer started;
    started.start();
    process->start();
    // Returns as soon as the program runs or could not be run, as starting a
    // detached program does; it does not wait for Assistant to do anything.
    if (!process->waitForStarted(-1)) {
        const QString failure = process->errorString();
        delete process;
        last_ = nullptr;
        return failure;
    }
    if (capture) {
        ::unlink(QFile::encodeName(errors->fileName()).constData());
        errors->setAutoRemove(false);
    }
    lastProcessId_ = process->processId();

    QObject::connect(
        process, &QProcess::finished, process,
        [process, errors, started, gaveUp, capture](int exitCode, QProcess::ExitStatus status) {
            QByteArray written;
            if (capture && errors->seek(0)) written = errors->read(qint64{64} * 1024);
            // After a crash, QProcess gives the signal as the exit code.
            const auto reason = ViewerGaveUpReason(started.elapsed(), exitCode,
                                                   status == QProcess::CrashExit, written);
            process->deleteLater();
            if (reason && gaveUp) gaveUp(*reason);
        });
    return std::nullopt;
}

}  // namespace tavren
