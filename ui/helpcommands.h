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
// to reach it, or, later, the reason of a viewer that gave up at once (in the
// same box, over owner while it exists). The file itself is never looked at. "目次(&C)" runs it
// with HELP_CONTENTS, the keyword search with HELP_PARTIALKEY.
void RunHelpCommand(QWidget* owner, const QString& helppass, std::uint32_t command,
                    IHelpViewer& viewer, IMessageBox& messageBox);

}  // namespace tavren
