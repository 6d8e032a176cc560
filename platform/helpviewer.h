// SPDX-License-Identifier: MIT
// The help viewer behind the Help menu. A request carries the owner window, the
// help file, a viewer command and its data, as WinHelp takes them; the viewer
// runs as an application of its own and the request does not wait for it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tavren {

// Viewer commands.
inline constexpr std::uint32_t HELP_CONTENTS = 3;        // the contents topic
inline constexpr std::uint32_t HELP_PARTIALKEY = 0x105;  // keyword search, data = keyword

class IHelpViewer {
  public:
    virtual ~IHelpViewer() = default;
    // Hands the request over. Nothing when the viewer was reached, else the
    // description of what kept it from being reached. What the viewer then does
    // with the file is its own affair.
    virtual std::optional<QString> WinHelp(std::uintptr_t owner, const QString& helpFile,
                                           std::uint32_t command, const QString& data) = 0;
};

// Qt Assistant as the help viewer: the help file is a Qt help collection (.qhc).
// HELP_CONTENTS opens the collection at its contents page with the contents
// shown; HELP_PARTIALKEY opens the keyword index with an empty "Look for" field
// and nothing chosen. Assistant has no notion of an owner window, and a
// keyword can only be passed to it by selecting a topic, so the owner is not
// passed on and the keyword search ignores its data. Each request starts a new
// Assistant, detached.
class AssistantHelpViewer final : public IHelpViewer {
  public:
    // program: the Assistant executable to start; empty to look it up with
    // FindAssistant() at each request.
    explicit AssistantHelpViewer(QString program = {});

    std::optional<QString> WinHelp(std::uintptr_t owner, const QString& helpFile,
                                   std::uint32_t command, const QString& data) override;

    // Process id of the Assistant that the last successful request started.
    qint64 LastProcessId() const { return lastProcessId_; }

  private:
    QString program_;
    qint64 lastProcessId_ = 0;
};

// The page that HELP_CONTENTS shows: the start page of Tavren's help.
inline const QString kHelpContentsUrl =
    QStringLiteral("qthelp://org.tavren.help/tavren/index.html");

// Qt's own Assistant (in Qt's binaries folder), else "assistant" found on PATH;
// "assistant" as it stands when neither exists, so that starting it reports
// the program as missing.
QString FindAssistant();

// Assistant's arguments for a request on the collection; empty for a command
// that Assistant cannot carry out.
QStringList AssistantArguments(const QString& collectionFile, std::uint32_t command);

}  // namespace tavren
