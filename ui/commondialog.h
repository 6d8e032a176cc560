// SPDX-License-Identifier: MIT
// dlgCommonDialog (the historical object name of the shared file dialog).
// The file dialog that the three path choosers share. The choosers use it only
// through the five operations below; the window holds one real dialog, tests a
// stand-in that answers in advance.
#pragma once

#include <QObject>
#include <QString>

class QFileDialog;
class QWidget;

namespace tavren {

enum class DialogVariant { Open, Save };

// How a showing ended. With "cancel reported as an error" set, a cancel comes
// back as Failed; without it, as Cancelled.
enum class DialogResult { Confirmed, Cancelled, Failed };

class ICommonDialog {
  public:
    virtual ~ICommonDialog() = default;
    virtual void SetDialogTitle(const QString& title) = 0;
    virtual void SetCancelError(bool cancelError) = 0;
    // One filter entry, written as description, "|", pattern.
    virtual void SetFilter(const QString& filter) = 0;
    // Shows the dialog modally and waits for it to close.
    virtual DialogResult Show(DialogVariant variant) = 0;
    // The full path last confirmed in any showing; empty before the first.
    virtual QString FileName() const = 0;
};

// "データファイル (*.csv)|*.csv" in Qt's form: the description with the pattern
// in parentheses. A description that already ends in "(pattern)" stays as it is.
QString ToQtNameFilter(const QString& filter);

// The real dialog, one QFileDialog for the life of its owner window, made when
// it is first shown. It starts in "./" with the default suffix "dat", accepts names of files that
// do not exist (open) or exist already (save) without asking, and offers the path last confirmed in
// any showing as the folder and name of the next.
class QtCommonDialog final : public QObject, public ICommonDialog {
    Q_OBJECT
  public:
    explicit QtCommonDialog(QWidget* owner);

    void SetDialogTitle(const QString& title) override;
    void SetCancelError(bool cancelError) override;
    void SetFilter(const QString& filter) override;
    DialogResult Show(DialogVariant variant) override;
    QString FileName() const override;

    // The toolkit dialog itself; null until the first showing.
    QFileDialog* dialog() const { return dialog_; }

  private:
    QFileDialog* Dialog();

    QWidget* owner_;
    QFileDialog* dialog_ = nullptr;
    QString title_;
    QString filter_;
    QString fileName_;
    bool cancelError_ = false;
};

}  // namespace tavren
