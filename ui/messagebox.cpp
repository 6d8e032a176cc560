// SPDX-License-Identifier: MIT
#include "ui/messagebox.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "ui/reportlayout.h"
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

// A box without an icon indents its text by a fixed space where the icon
// would stand, which leaves a wide margin on the left against the narrow one
// on the right: the indent is dropped, so that both margins are the box's own.
void EvenMargins(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr || box.icon() != QMessageBox::NoIcon) {
        return;
    }
    for (int i = 0; i < grid->count(); ++i) {
        if (QSpacerItem* spacer = grid->itemAt(i)->spacerItem()) {
            spacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        }
    }
    grid->setHorizontalSpacing(0);
    // Width the box has beyond its text's goes to the text, not to the empty
    // place of the icon.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        int row = 0;
        int column = 0;
        int rows = 0;
        int columns = 0;
        const int at = grid->indexOf(label);
        if (at >= 0) {
            grid->getItemPosition(at, &row, &column, &rows, &columns);
            for (int c = 0; c < grid->columnCount(); ++c) {
                grid->setColumnStretch(c, c == column ? 1 : 0);
            }
        }
    }
    grid->invalidate();
}

}  // namespace

MsgAnswer QtMessageBox::Show(const MsgRequest& request) {
    const QMessageBox::Icon icon =
        request.icon == MsgIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon;

    if (request.buttons == MsgButtons::YesNo) {
        NoEscapeMessageBox box(icon, request.title, request.text, QMessageBox::NoButton,
                               request.owner);
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        QPushButton* no = box.addButton(QMessageBox::No);
        box.setDefaultButton(yes);
        box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        ActivateAfterModal(request.owner);
        return box.clickedButton() == no ? MsgAnswer::No : MsgAnswer::Yes;
    }

    QMessageBox box(icon, request.title, request.text, QMessageBox::Ok, request.owner);
    box.setDefaultButton(QMessageBox::Ok);
    if (HasWarnings(request.text)) {
        box.setTextFormat(Qt::RichText);
        box.setText(ReportHtml(request.text));
        EvenMargins(box);
    }
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    ActivateAfterModal(request.owner);
    return MsgAnswer::Ok;
}

}  // namespace tavren
