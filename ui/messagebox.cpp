// SPDX-License-Identifier: MIT
#include "ui/messagebox.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "ui/taskbar.h"

namespace tavren {
namespace {

// A box with no cancel button: Escape and the close box leave it up, so only
// its own buttons answer it.
class NoEscapeMessageBox final : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    // The cancel key is accepted here and never reaches the base class, whose own handling of
    // Escape could close the box. Other keys, Enter among them, go on to QMessageBox.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

MsgAnswer QtMessageBox::Show(const MsgRequest& request) {
    const QMessageBox::Icon icon =
        request.icon == MsgIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon;

    if (request.buttons == MsgButtons::YesNo) {
        // The box starts without buttons so that the pointers of the two added below can be kept
        // and compared with clickedButton().
        NoEscapeMessageBox box(icon, request.title, request.text, QMessageBox::NoButton,
                               request.owner);
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        QPushButton* no = box.addButton(QMessageBox::No);
        box.setDefaultButton(yes);
        box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        // Called only after exec() has returned, when the box no longer holds the input.
        ActivateAfterModal(request.owner);
        // Only a click on No gives No; should exec() end with no button clicked, the answer is
        // Yes.
        return box.clickedButton() == no ? MsgAnswer::No : MsgAnswer::Yes;
    }

    // With a single button, the answer is Ok however the box was closed, Escape included.
    QMessageBox box(icon, request.title, request.text, QMessageBox::Ok, request.owner);
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    ActivateAfterModal(request.owner);
    return MsgAnswer::Ok;
}

}  // namespace tavren
