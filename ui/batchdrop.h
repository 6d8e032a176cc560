// SPDX-License-Identifier: MIT
// Several CSV files dropped onto the main window at once: each converted to
// its partner path beside it with the window's options, after one question
// that tells how many files and where they go, and one box at the end. A
// batch that takes longer than about a second shows its progress in a dialog
// whose cancel button stops it after the files in hand; the window answers
// meanwhile, the files being converted on the batch's own threads.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "convert/batch.h"
#include "convert/convertjob.h"
#include "ui/mainlogic.h"
#include "ui/messagebox.h"

class QMimeData;

class QWidget;

namespace tavren {

// The texts of a batch, apart from the window.
//
// The question before a batch of `jobs`: how many files, and where they go.
QString BatchQuestion(const std::vector<ConvertJob>& jobs);
// Why a planned batch is not run (its refusal is not None); `files` are the
// dropped files the plan was made of.
QString BatchRefusalText(const BatchPlan& plan, const QStringList& files);
// The box at the end: the counts and each failure with its file and reason;
// `notRun` files were left when the batch was stopped.
QString BatchEndText(std::size_t converted, const QStringList& failures, std::size_t notRun);

class BatchDrop final : public QObject {
    Q_OBJECT
  public:
    struct Services {
        std::shared_ptr<IMessageBox> messageBox;
        BatchConvert convert;                  // one file; several at once
        std::function<WindowValues()> values;  // the window's options as they stand
    };

    // Takes the drops of several CSV files onto `window` (and, through the
    // text boxes, which leave such drops to it, onto any of its controls).
    BatchDrop(QWidget& window, Services services,
              std::chrono::milliseconds progressAfter = std::chrono::seconds(1));
    // Stops a batch that is running; the files in hand are finished first.
    ~BatchDrop() override;

    bool running() const { return runner_ != nullptr; }
    // The progress dialog of the running batch, once it is shown.
    QProgressDialog* progress() const { return progress_; }

    // Asks, and runs the batch of `files` when the answer is yes. Returns
    // while the batch runs; the box at the end comes from the event loop.
    void Start(const QStringList& files);

  signals:
    // The box at the end has been answered.
    void finished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowProgress();
    void Drain();
    void End();

    QWidget& window_;
    Services services_;
    std::chrono::milliseconds progressAfter_;
    std::unique_ptr<BatchRunner> runner_;
    std::vector<std::string> inputs_;
    std::size_t converted_ = 0;
    QStringList failures_;
    bool draining_ = false;
    QPointer<QProgressDialog> progress_;
};

}  // namespace tavren
