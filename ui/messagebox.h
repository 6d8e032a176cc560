// SPDX-License-Identifier: MIT
// The seam in front of the toolkit's modal message box. Windows and commands
// ask through IMessageBox; the application passes QtMessageBox, tests a recorder
// that answers in advance.
#pragma once

#include <QString>

class QWidget;

namespace tavren {

// The application title: caption of every box that names none of its own.
inline const QString kAppTitle = QStringLiteral("Tavren");

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Information };
enum class MsgAnswer { Ok, Yes, No };

struct MsgRequest {
    QWidget* owner = nullptr;  // the box is modal over this window
    QString text;
    QString title = kAppTitle;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

class IMessageBox {
  public:
    virtual ~IMessageBox() = default;
    // Shows the box modally and returns the answer. A Yes/No box has Yes as its
    // default button and no way out but its two buttons: Escape and the close
    // box do nothing, Enter answers Yes.
    virtual MsgAnswer Show(const MsgRequest& request) = 0;
};

// The real box, on QMessageBox.
class QtMessageBox final : public IMessageBox {
  public:
    MsgAnswer Show(const MsgRequest& request) override;
};

}  // namespace tavren
