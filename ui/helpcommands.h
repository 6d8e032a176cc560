// SPDX-License-Identifier: MIT
// The Help menu's two viewer commands, "目次(&C)" and "ﾄﾋﾟｯｸの検索(&S)...". Both
// hand the help collection to the help viewer and differ only in the command.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/helpviewer.h"

class QWidget;

namespace tavren {

class IMessageBox;

inline const QString kNoHelpText =
    QStringLiteral("ﾍﾙﾌﾟの目次を表示できません。 このﾌﾟﾛｼﾞｪｸﾄに関連付けられたﾍﾙﾌﾟが存在しません。");

// With an empty helppass, tells the user that there is no help, under owner's
// caption, and leaves the viewer alone. Otherwise asks the viewer with owner's
// window id, helppass, command and an empty keyword, and shows only a failure
// to reach it. The file itself is never looked at.
void RunHelpCommand(QWidget* owner, const QString& helppass, std::uint32_t command,
                    IHelpViewer& viewer, IMessageBox& messageBox);

// The same on the installation's help collection, Qt Assistant and the Qt
// message box: HELP_CONTENTS for "目次(&C)", HELP_PARTIALKEY for the keyword
// search.
void ShowHelp(QWidget* owner, std::uint32_t command);

}  // namespace tavren
