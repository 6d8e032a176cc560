// SPDX-License-Identifier: MIT
// The quit command: asks, and on Yes ends the process at once.
#pragma once

#include <functional>

#include "ui/messagebox.h"

class QWidget;

namespace tavren {

inline const QString kFinText = QStringLiteral("本当に終了しますか？");
inline const QString kFinTitle = QStringLiteral("終了");

// Shows "本当に終了しますか？" titled "終了" with Yes (the default) and No, modal
// over `owner`. Yes calls `endProcess`, which must not return to the event loop
// and runs no teardown; No changes nothing.
void Fin(IMessageBox& box, QWidget* owner, const std::function<void()>& endProcess);

// Ends the process at once: no handler, no teardown, no write.
[[noreturn]] void EndProcessNow();

}  // namespace tavren
