// SPDX-License-Identifier: MIT
// The help viewer behind the Help menu. A request carries the owner window, the
// help file, a viewer command and its data, as WinHelp takes them; the viewer
// runs as an application of its own and the request does not wait for it. A
// viewer that was reached but gives up at once (it cannot open the help and
// ends) says so later, through the request's gaveUp operation.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace tavren {

// Viewer commands.
inline constexpr std::uint32_t HELP_CONTENTS = 3;        // the contents topic
inline constexpr std::uint32_t HELP_PARTIALKEY = 0x105;  // keyword search, data = keyword

// Told, on the user-interface thread, why a viewer that was reached gave up.
using ViewerGaveUp = std::function<void(const QString& reason)>;

class IHelpViewer {
  public:
    virtual ~IHelpViewer() = default;
    // Hands the request over and returns at once. owner is the native id of
    // the window that asks (an X window id under X), for a viewer that can tie
    // its window to it. Nothing when the viewer was
    // reached, else the description of what kept it from being reached. If the
    // viewer then ends at once with a failure, gaveUp is called with its reason,
    // from the event loop; otherwise it is never called.
    virtual std::optional<QString> WinHelp(std::uintptr_t owner, const QString& helpFile,
                                           std::uint32_t command, const QString& data,
                                           const ViewerGaveUp& gaveUp) = 0;
};

// Qt Assistant as the help viewer: the help file is a Qt help collection (.qhc).
// HELP_CONTENTS opens the collection at its contents page with the contents
// shown; HELP_PARTIALKEY opens the keyword index with an empty "Look for" field
// and nothing chosen. A keyword can only be passed to Assistant by selecting a
// topic, so the keyword search ignores its data.
//
// The owner goes no further than this class. Across processes under X, a
// window is tied to another (made transient for it) only by that window's id,
// and Assistant has no option that takes one: it always opens a top-level
// window of its own. Nor can Tavren tie Assistant's window afterwards without
// waiting for it to appear. The command keeps its owner for the box it shows
// when Assistant gives up. Each request starts a new Assistant, and ends the
// one that the request before started if it still runs, so that there is one
// viewer at a time. Assistant outlives Tavren: its input and output are not pipes, and its
// process object is never destroyed while it runs. The request watches it
// without waiting for it: when it ends within kViewerGaveUpWithinMs of its start
// with a failure status, the reason that it wrote to its standard error goes to
// gaveUp.
class AssistantHelpViewer final : public IHelpViewer {
  public:
    // program: the Assistant executable to start; empty to look it up with
    // FindAssistant() at each request.
    explicit AssistantHelpViewer(QString program = {});

    std::optional<QString> WinHelp(std::uintptr_t owner, const QString& helpFile,
                                   std::uint32_t command, const QString& data,
                                   const ViewerGaveUp& gaveUp) override;

    // Process id of the Assistant that the last successful request started.
    qint64 LastProcessId() const { return lastProcessId_; }

  private:
    QString program_;
    qint64 lastProcessId_ = 0;
    QPointer<QProcess> last_;  // the viewer the last request started, while it exists
};

// The page that HELP_CONTENTS shows: the start page of Tavren's help.
inline const QString kHelpContentsUrl =
    QStringLiteral("qthelp://org.tavren.help/tavren/index.html");

// Qt's own Assistant (in Qt's binaries folder), else "assistant" found on PATH;
// "assistant" as it stands when neither exists, so that starting it reports
// the program as missing.
QString FindAssistant();

// The size the viewer's window opens at.
inline const QString kViewerSize = QStringLiteral("1000x720");

// Assistant's arguments for a request on the collection; empty for a command
// that Assistant cannot carry out.
QStringList AssistantArguments(const QString& collectionFile, std::uint32_t command);

// An Assistant that ends this soon after its start gave up; a failure after
// that is the end of a session the user saw.
inline constexpr qint64 kViewerGaveUpWithinMs = 10000;

// The first lines of what the user is told of an Assistant that gave up.
inline const QString kViewerGaveUpText =
    QStringLiteral("ヘルプビューアー（Qt Assistant）がヘルプを開けずに終了しました。");
inline const QString kViewerCrashedText =
    QStringLiteral("ヘルプビューアー（Qt Assistant）が異常終了しました。");

// What the user is told of an Assistant that ended `elapsedMs` after its start
// with exitCode, or crashed with the signal exitCode, and wrote errorOutput:
// nothing when it ended well, was ended by a signal to end (SIGTERM, SIGKILL,
// SIGINT, SIGHUP) or ended after kViewerGaveUpWithinMs; else one of the two
// texts above, a line with the exit code or signal and, after a blank line,
// the first paragraph of what it wrote (its message, without the usage text
// that may follow).
std::optional<QString> ViewerGaveUpReason(qint64 elapsedMs, int exitCode, bool crashed,
                                          const QByteArray& errorOutput);

}  // namespace tavren
