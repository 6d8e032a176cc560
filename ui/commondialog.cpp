// SPDX-License-Identifier: MIT
#include "ui/commondialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "ui/taskbar.h"

namespace tavren {

QString ToQtNameFilter(const QString& filter) {
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        return filter;
    }
    const QString description = filter.left(bar).trimmed();
    QString pattern = filter.mid(bar + 1).trimmed();
    if (pattern.isEmpty() || description.endsWith(QLatin1Char('(') + pattern + QLatin1Char(')'))) {
        return description.isEmpty() ? pattern : description;
    }
    if (description.isEmpty()) {
        return pattern;
    }
    return description + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

QtCommonDialog::QtCommonDialog(QWidget* owner) : QObject(owner), owner_(owner) {
    setObjectName(QStringLiteral("dlgCommonDialog"));
}

QFileDialog* QtCommonDialog::Dialog() {
    if (dialog_ == nullptr) {
        // Made at the first showing, not with the window: building a file
        // dialog reads the toolkit's own dialog state from the user's
        // configuration (and writes it back at exit), and takes time at start.
        dialog_ = new QFileDialog(owner_);
        dialog_->setObjectName(QStringLiteral("dlgCommonDialog"));
        dialog_->setDefaultSuffix(QStringLiteral("dat"));
        dialog_->setFileMode(QFileDialog::AnyFile);
        dialog_->setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog_->setWindowModality(Qt::ApplicationModal);
    }
    return dialog_;
}

void QtCommonDialog::SetDialogTitle(const QString& title) {
    title_ = title;
}

void QtCommonDialog::SetCancelError(bool cancelError) {
    cancelError_ = cancelError;
}

void QtCommonDialog::SetFilter(const QString& filter) {
    filter_ = ToQtNameFilter(filter);
}

DialogResult QtCommonDialog::Show(DialogVariant variant) {
    QFileDialog* dialog = Dialog();
    dialog->setWindowTitle(title_);
    dialog->setNameFilter(filter_);
    dialog->setAcceptMode(variant == DialogVariant::Open ? QFileDialog::AcceptOpen
                                                         : QFileDialog::AcceptSave);
    // A reused QFileDialog stays where it was opened last; the path confirmed
    // last, by whichever chooser, decides the folder and the offered name.
    if (fileName_.isEmpty()) {
        dialog->setDirectory(QStringLiteral("./"));
        dialog->selectFile(QString());
    } else {
        const QFileInfo last(fileName_);
        dialog->setDirectory(last.absolutePath());
        dialog->selectFile(last.fileName());
    }

    const int shown = dialog->exec();
    // A name typed and confirmed with Return while the name field's completion
    // list is open closes the dialog but can leave the list on the screen,
    // holding the keyboard; it belongs to the dialog and goes with it.
    for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
        if (completer->popup() != nullptr && completer->popup()->isVisible()) {
            completer->popup()->hide();
        }
    }
    ActivateAfterModal(dialog->parentWidget());
    if (shown != QDialog::Accepted) {
        return cancelError_ ? DialogResult::Failed : DialogResult::Cancelled;
    }
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty()) {
        return cancelError_ ? DialogResult::Failed : DialogResult::Cancelled;
    }
    fileName_ = chosen.first();
    return DialogResult::Confirmed;
}

QString QtCommonDialog::FileName() const {
    return fileName_;
}

}  // namespace tavren
