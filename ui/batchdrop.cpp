// SPDX-License-Identifier: MIT
#include "ui/batchdrop.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "ui/pathfield.h"

namespace tavren {

namespace {

// Turns a drop of CSV files into one batch conversion and builds the texts shown along the way.
// The event filter accepts the drop and posts Start, which plans the jobs, asks, and creates
// runner_. The runner's callback only posts Drain to the window's thread, where results are
// counted, and the Drain that finds the runner finished calls End. A non-null runner_ marks a
// batch as running, so it gates new drops, late Drain calls and the progress dialog alike.
QString Native(const std::string& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path));
}

}  // namespace

QString BatchQuestion(const std::vector<ConvertJob>& jobs) {
    // One folder for all, named; otherwise each beside its own file.
    QString folder;
    // A null folder means none seen yet. Outputs /a/x.xml and /a/y.xml leave /a; a third,
    // /b/z.xml, clears it, and the loop must stop there, or the next folder would be taken for the
    // first. An empty list of jobs also gets the wording for separate folders.
    for (const ConvertJob& job : jobs) {
        const QString here = QFileInfo(QString::fromStdString(job.xmlpass)).absolutePath();
        if (folder.isNull()) {
            folder = here;
        } else if (folder != here) {
            folder.clear();
            break;
        }
    }
    const QString where =
        folder.isEmpty() ? QStringLiteral("それぞれのCSVファイルと同じフォルダー")
                         : QStringLiteral("フォルダー「%1」").arg(QDir::toNativeSeparators(folder));
    return QStringLiteral(
               "%1個のCSVファイルを変換します。\n"
               "%2に、名前の「.csv」を「.xml」に置き換えたファイルとして書き込みます。"
               "同じ名前のファイルは置き換えます。\n"
               "よろしいですか？")
        .arg(jobs.size())
        .arg(where);
}

QString BatchRefusalText(const BatchPlan& plan, const QStringList& files) {
    const auto file = [&files](std::size_t i) {
        return i < static_cast<std::size_t>(files.size())
                   ? QDir::toNativeSeparators(files[static_cast<qsizetype>(i)])
                   : QString();
    };
    QString why;
    switch (plan.refusal) {
        case BatchRefusal::None:
            return {};
        case BatchRefusal::NoPartnerPath:
            why = QStringLiteral("「%1」の名前には「.xml」に置き換える「.csv」がありません。")
                      .arg(file(plan.first));
            break;
        case BatchRefusal::SameOutput:
            // One arg call fills all three places, so a %1 inside a file name is not taken for a
            // placeholder. The output is read from the job at index second, so jobs must run
            // parallel to files; a shorter list gives an empty name.
            why = QStringLiteral("「%1」と「%2」は、どちらも「%3」に書き込まれます。")
                      .arg(file(plan.first), file(plan.second),
                           plan.second < plan.jobs.size() ? Native(plan.jobs[plan.second].xmlpass)
                                                          : QString());
            break;
        case BatchRefusal::InputIsOutput:
            // The sentence opens with %2: the file at second is the input that the document made
            // from the file at first would replace.
            why = QStringLiteral("「%2」は「%1」の文書で置き換わるファイルです。")
                      .arg(file(plan.first), file(plan.second));
            break;
    }
    return why + QStringLiteral("\nどのファイルも変換しませんでした。");
}

QString BatchEndText(std::size_t converted, const QStringList& failures, std::size_t notRun) {
    QString text;
    // Five files stopped after three results, one of them a failure, give 2 not run, 2 converted
    // and 1 failed.
    if (notRun > 0) {
        text = QStringLiteral("途中で中止しました。変換しなかったファイル %1 件\n").arg(notRun);
    }
    text += QStringLiteral("変換 %1 件、失敗 %2 件").arg(converted).arg(failures.size());
    for (const QString& failure : failures) {
        text += QStringLiteral("\n") + failure;
    }
    return text;
}

BatchDrop::BatchDrop(QWidget& window, Services services, std::chrono::milliseconds progressAfter)
    : QObject(&window),
      window_(window),
      services_(std::move(services)),
      progressAfter_(progressAfter) {
    setObjectName(QStringLiteral("batchDrop"));
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

BatchDrop::~BatchDrop() {
    // Ends the runner while the members and the QObject base still exist, because its callback
    // posts to this object from worker threads.
    runner_.reset();
}

bool BatchDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!running() && !DropLineEdit::DroppedCsvFiles(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = DropLineEdit::DroppedCsvFiles(drop->mimeData());
            if (running() || files.isEmpty()) {
                break;
            }
            drop->acceptProposedAction();
            // Asked once the drop is over, so that the program the files came
            // from is not kept waiting by the question.
            QTimer::singleShot(0, this, [this, files] { Start(files); });
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void BatchDrop::Start(const QStringList& files) {
    // Checked again because a drop posts this call, and another batch may have begun in between.
    if (running()) {
        return;
    }
    std::vector<std::string> inputs;
    for (const QString& file : files) {
        inputs.push_back(file.toStdString());
    }
    ConvertJob options = BuildConvertJob(services_.values ? services_.values() : WindowValues{});
    // Only the options are wanted from the window; its own two paths must not go into the plan
    // with them.
    options.csvpass.clear();
    options.xmlpass.clear();
    BatchPlan plan = PlanBatch(inputs, options, std::string());

    MsgRequest request;
    request.owner = &window_;
    if (plan.refusal != BatchRefusal::None) {
        request.text = BatchRefusalText(plan, files);
        if (services_.messageBox) {
            services_.messageBox->Show(request);
        }
        emit finished();
        return;
    }
    request.text = BatchQuestion(plan.jobs);
    request.buttons = MsgButtons::YesNo;
    // With no message box the question counts as answered no, so nothing is converted unasked. The
    // signal is still emitted, as it is after a refusal.
    if (!services_.messageBox || services_.messageBox->Show(request) != MsgAnswer::Yes) {
        emit finished();
        return;
    }

    inputs_ = std::move(inputs);
    converted_ = 0;
    failures_.clear();
    QPointer<BatchDrop> self(this);
    runner_ = std::make_unique<BatchRunner>(
        std::move(plan.jobs), 0,
        [self] {
            // On a worker thread: the reports are taken on the window's.
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self) {
                        self->Drain();
                    }
                },
                Qt::QueuedConnection);
        },
        services_.convert);
    // Without threads the files are converted here, by this first call.
    QTimer::singleShot(0, this, &BatchDrop::Drain);
    QTimer::singleShot(progressAfter_, this, [this] {
        if (running()) {
            ShowProgress();
        }
    });
}

void BatchDrop::ShowProgress() {
    auto* dialog = new QProgressDialog(&window_);
    dialog->setObjectName(QStringLiteral("batchProgress"));
    dialog->setWindowTitle(kAppTitle);
    dialog->setLabelText(QStringLiteral("CSVファイルを変換しています…"));
    dialog->setCancelButtonText(QStringLiteral("中止"));
    dialog->setRange(0, static_cast<int>(runner_->size()));
    dialog->setValue(static_cast<int>(runner_->taken()));
    // Not modal: a modal progress dialog handles events inside setValue,
    // and the window stays usable meanwhile as well.
    dialog->setWindowModality(Qt::NonModal);
    // Reaching the last value would otherwise reset and hide the dialog; End takes it down
    // instead.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    // Closing the dialog emits canceled just as its button does, so both stop the batch.
    connect(dialog, &QProgressDialog::canceled, this, [this] {
        if (runner_) {
            runner_->Stop();
            if (progress_) {
                progress_->setLabelText(QStringLiteral("中止しています…"));
            }
            // When no file is in hand, no report comes to end the batch.
            QTimer::singleShot(0, this, &BatchDrop::Drain);
        }
    });
    progress_ = dialog;
    dialog->show();
}

void BatchDrop::Drain() {
    // One call may take several reports, so a call posted for one of them can come when nothing is
    // left or the runner is gone. The flag turns away a call that arrives while another is still
    // in the loop.
    if (!runner_ || draining_) {
        return;
    }
    draining_ = true;
    while (std::optional<BatchResult> result = runner_->Next(std::chrono::milliseconds(0))) {
        // taken() already counts this result: after the first it is 1, giving inputs_[0]. The
        // match relies on Next handing out results in the order of the jobs.
        const std::string& input = inputs_[runner_->taken() - 1];
        if (result->outcome == Outcome::Completed) {
            ++converted_;
        } else {
            failures_ << QString::fromStdString(BatchFileLine(input, result->text));
        }
    }
    if (progress_) {
        progress_->setValue(static_cast<int>(runner_->taken()));
        progress_->setLabelText(runner_->Stopped()
                                    ? QStringLiteral("中止しています…")
                                    : QStringLiteral("CSVファイルを変換しています… (%1 / %2)")
                                          .arg(runner_->taken())
                                          .arg(runner_->size()));
    }
    draining_ = false;
    if (runner_->Finished()) {
        End();
    }
}

void BatchDrop::End() {
    // Counted before the reset, while the runner still has the numbers: 10 jobs with 6 taken leave
    // 4. Resetting ahead of the box makes running() false while it is open.
    const std::size_t notRun = runner_->size() - runner_->taken();
    runner_.reset();
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    MsgRequest request;
    request.owner = &window_;
    request.text = BatchEndText(converted_, failures_, notRun);
    if (services_.messageBox) {
        services_.messageBox->Show(request);
    }
    emit finished();
}

}  // namespace tavren
