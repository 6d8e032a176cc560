// SPDX-License-Identifier: MIT
#include "ui/pathfield.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace tavren {

// Sorts what is dragged onto a text box into three cases. The enter, move and drop handlers ask
// the same questions in the same order: several CSV files are ignored so that the event passes to
// the parent, a local file is taken if the box accepts files, and the rest goes to QLineEdit as
// text. The order matters, because a list of CSV files also has a first local file. A change to
// one handler's test belongs in all three.
DropLineEdit::DropLineEdit(bool acceptsFiles, QWidget* parent)
    : QLineEdit(parent), acceptsFiles_(acceptsFiles) {
    setAcceptDrops(true);
}

QString DropLineEdit::DroppedFilePath(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return {};
    }
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) {
        return {};
    }
    return urls.first().toLocalFile();
}

QStringList DropLineEdit::DroppedCsvFiles(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return {};
    }
    QStringList files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile() ||
            !url.path().endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
            // One URL that does not fit rejects the whole list: "a.csv" with "b.txt" gives no
            // files, and a path field then takes "a.csv" alone.
            return {};
        }
        files << url.toLocalFile();
    }
    // A single CSV file gives an empty list, so it is still handled as a path.
    return files.size() >= 2 ? files : QStringList();
}

void DropLineEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedCsvFiles(event->mimeData()).isEmpty()) {
        event->ignore();  // for the window
        return;
    }
    if (acceptsFiles_ && !DroppedFilePath(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void DropLineEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedCsvFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    if (acceptsFiles_ && !DroppedFilePath(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QLineEdit::dragMoveEvent(event);
}

void DropLineEdit::dropEvent(QDropEvent* event) {
    if (!DroppedCsvFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    const QString path = acceptsFiles_ ? DroppedFilePath(event->mimeData()) : QString();
    if (path.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // An edit like typing: undoable, and it reports the change.
    selectAll();
    // With everything selected, this replaces the old text rather than adding at the cursor;
    // setText() would clear the undo history.
    insert(path);
    setFocus(Qt::MouseFocusReason);
    event->acceptProposedAction();
}

}  // namespace tavren
