// SPDX-License-Identifier: MIT
// A single-line text box that takes dropped text like any edit. A path field
// also takes files dragged from a file manager: the first local file of the
// dropped URL list replaces the field's text as a local path. Several CSV
// files dropped at once are no path: every box leaves them to the window.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

class QMimeData;

namespace tavren {

class DropLineEdit final : public QLineEdit {
    Q_OBJECT
  public:
    DropLineEdit(bool acceptsFiles, QWidget* parent);

    // The local path of the first URL when it names a local file; empty otherwise.
    static QString DroppedFilePath(const QMimeData* mime);
    // The local paths of a drop of two or more files that are all named
    // ".csv" (in any case); empty for any other drop.
    static QStringList DroppedCsvFiles(const QMimeData* mime);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    bool acceptsFiles_;
};

}  // namespace tavren
