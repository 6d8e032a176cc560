// SPDX-License-Identifier: MIT
// Several CSV files dropped onto the main window, as a person drops them from
// a file manager: the one question, each file converted as a run of its own
// with the window's options, the box at the end; the progress dialog and its
// cancel button; and the texts of a batch.
#include "ui/batchdrop.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "convert/convertzuxml.h"
#include "tests/support/qtestmain.h"
#include "tests/support/recordingmessagebox.h"
#include "tests/support/widgets.h"
#include "ui/frmmain.h"
#include "ui/pathfield.h"

using namespace tavren;
using tavren::test::RecordingMessageBox;

namespace {

// Ends the last line with CR LF too: {"a", "1"} becomes the six bytes "a\r\n1\r\n". Bytes pass
// through as written, which lets a test put in a lone "\x81".
QByteArray Crlf(std::initializer_list<const char*> lines) {
    QByteArray bytes;
    for (const char* line : lines) bytes += QByteArray(line) + "\r\n";
    return bytes;
}

// A failed QVERIFY leaves only this helper, not the test slot that called it; the failure is
// recorded all the same. The file is flushed and closed as `file` goes out of scope.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as "(none)", so a missing file differs from an empty one, and
// two missing files compare equal.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Drags `files` over `target` and drops them there, as a file manager does.
void DropFiles(QWidget* target, const QStringList& files) {
    // The data lives on the stack: the three events are sent synchronously, and nothing may use it
    // once this function returns.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    mime.setUrls(urls);
    // The drag offers text beside the URLs, so a text field could take it as typed input. `files`
    // must not be empty, since the first URL is read.
    mime.setText(urls.first().toString());
    const tavren::test::DragSeen seen = tavren::test::DragAndDrop(target, mime);
    QVERIFY(seen.entered);
    QVERIFY(seen.moved);
    QVERIFY(seen.dropped);
}

// A conversion that waits until it is let go, counting the files it took.
struct Gate {
    // Guards `opened` and `taken`, which the conversions and the test's thread both use.
    std::mutex mutex;
    std::condition_variable open_;
    bool opened = false;
    int taken = 0;
    void Open() {
        {
            std::lock_guard lock(mutex);
            // Stays true from here on, so a conversion that reaches the gate later passes without
            // waiting, and opening twice does no harm.
            opened = true;
        }
        open_.notify_all();
    }
    int Taken() {
        std::lock_guard lock(mutex);
        return taken;
    }
};

struct Window {
    explicit Window(BatchConvert convert = ConvertZuXML) {
        // Yes lets a batch go ahead unless a test changes it before the drop. The same answer is
        // returned to the closing box, which offers only Ok.
        box->answer = MsgAnswer::Yes;
        MainServices services;
        services.messageBox = box;
        services.convert = std::move(convert);
        window = std::make_unique<frmMain>(std::move(services));
        window->show();
    }
    BatchDrop* batch() const { return window->findChild<BatchDrop*>(QStringLiteral("batchDrop")); }
    // Declared before `window`, so it exists when the constructor body hands it over and is still
    // there while the window is destroyed.
    std::shared_ptr<RecordingMessageBox> box = std::make_shared<RecordingMessageBox>();
    std::unique_ptr<frmMain> window;
};

}  // namespace

class BatchDropTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs this after each test function and each data row, when the slot's own Window is
    // already destroyed.
    void cleanup() { tavren::test::VerifyNoWindowLeft(); }

    void dropConvertsEachAsARunOfItsOwn_data() {
        // A control that takes paths, one that takes other text and one that takes no input: the
        // batch must start from each of them.
        QTest::addColumn<QString>("target");
        QTest::newRow("onto a path field") << "TBOX_csvpass";
        QTest::newRow("onto a tag field") << "TBOX_linetag";
        QTest::newRow("onto a label") << "Kekka(0)";
    }
    void dropConvertsEachAsARunOfItsOwn() {
        QFETCH(QString, target);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The same bytes go into two folders: the batch converts those in `in`, direct calls
        // convert those in `alone`, and the results are compared file by file.
        const QString in = dir.filePath(QStringLiteral("in"));
        const QString alone = dir.filePath(QStringLiteral("alone"));
        QVERIFY(QDir().mkpath(in) && QDir().mkpath(alone));
        // Good ones around one with bad bytes, one of 202 lines and one warned.
        QByteArray long202;
        for (int i = 0; i < 202; ++i) long202 += "v\r\n";
        const std::vector<std::pair<QString, QByteArray>> files{
            {"one.csv", Crlf({"a,b", "1,2"})}, {"bad.csv", Crlf({"a", "\x81"})},
            {"two.csv", Crlf({"x", "<&>"})},   {"long.csv", long202},
            {"warn.csv", Crlf({"1st", "v"})},  {"three.csv", Crlf({"c,d,e", "1,,3"})}};
        QStringList dropped;
        for (const auto& [name, bytes] : files) {
            Write(in + '/' + name, bytes);
            Write(alone + '/' + name, bytes);
            dropped << in + '/' + name;
        }

        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        // The window's options, typed as a person types them: the option
        // panel opened, the root name replaced.
        QTest::mouseClick(w.window->findChild<QPushButton*>(QStringLiteral("Command1")),
                          Qt::LeftButton);
        auto* root = w.window->findChild<QLineEdit*>(QStringLiteral("TBOX_roottag"));
        QVERIFY(root->isVisible());
        // Selects the whole default name, so that the typed one replaces it instead of being added
        // to it.
        QTest::keyClick(root, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(root, QStringLiteral("items"));
        // wait() counts only signals that arrive while it runs, so this and the tests below rely
        // on `finished` coming from the event loop after the drop has returned.
        QSignalSpy done(w.batch(), &BatchDrop::finished);

        DropFiles(w.window->findChild<QWidget*>(target), dropped);
        QVERIFY(done.wait(10000));

        // The runs of their own, with the same options.
        QStringList failures;
        std::size_t converted = 0;
        for (const auto& [name, bytes] : files) {
            ConvertJob job;
            job.roottag = "items";
            job.csvpass = (alone + '/' + name).toStdString();
            job.xmlpass = (alone + '/' + QString(name).replace(".csv", ".xml")).toStdString();
            std::string report;
            Outcome outcome = Outcome::Completed;
            // Each message overwrites the one before, so the last one shown decides the outcome
            // and gives the report.
            ConvertZuXML(job, [&](const std::string& text, Outcome o) {
                report = text;
                outcome = o;
            });
            if (outcome == Outcome::Completed) {
                ++converted;
            } else {
                // The batch names the dropped file, the run of its own its copy.
                QString line = QString::fromStdString(BatchFileLine(job.csvpass, report));
                // The lines are gathered in the order of the drop, and the end text compared below
                // must list them in that order too.
                failures << line.replace(alone, in);
            }
            const QString xml = QString(name).replace(".csv", ".xml");
            // Checked for failed files as well: where neither run left an XML file, both sides
            // read "(none)".
            QCOMPARE(Read(in + '/' + xml), Read(alone + '/' + xml));
        }
        QCOMPARE(converted, std::size_t{4});

        QCOMPARE(w.box->requests.size(), std::size_t{2});
        const MsgRequest& question = w.box->requests[0];
        QCOMPARE(question.buttons, MsgButtons::YesNo);
        QVERIFY2(question.text.startsWith(QStringLiteral("6個のCSVファイルを変換します。\n")),
                 qPrintable(question.text));
        QVERIFY2(question.text.contains(QDir::toNativeSeparators(in)), qPrintable(question.text));
        const MsgRequest& end = w.box->requests[1];
        QCOMPARE(end.buttons, MsgButtons::Ok);
        // The last argument counts the files never begun, none here: of six files four are
        // converted and two failed.
        QCOMPARE(end.text, BatchEndText(converted, failures, 0));
        QVERIFY(end.text.startsWith(QStringLiteral("変換 4 件、失敗 2 件\n")));
        QVERIFY(w.window->findChild<QProgressDialog*>() == nullptr);
        w.window->close();
    }

    void answeredNoConvertsNothing() {
        QTemporaryDir dir;
        const QStringList files{dir.filePath("a.csv"), dir.filePath("b.csv")};
        for (const QString& f : files) Write(f, Crlf({"a", "1"}));
        Window w;
        // Replaces the Yes set by the constructor, and must do so before the drop asks the
        // question.
        w.box->answer = MsgAnswer::No;
        QSignalSpy done(w.batch(), &BatchDrop::finished);
        DropFiles(w.window->findChild<QWidget*>("TBOX_xmlpass"), files);
        QVERIFY(done.wait(5000));
        // Only the question: a declined batch shows no closing box, yet still emits `finished`.
        QCOMPARE(w.box->requests.size(), std::size_t{1});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.csv", "b.csv"}));
        // The fields are as they were: the files were no path.
        QCOMPARE(w.window->findChild<QLineEdit*>("TBOX_xmlpass")->text(), QString());
        w.window->close();
    }

    void refusedBatchAsksNothingAndWritesNothing_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        // Needs a file system that tells case apart, or the two names would be one file and the
        // count of files at the end would be 1.
        QTest::newRow("names differing in case")
            << QStringList{"a.csv", "A.csv"}
            << "「%1/a.csv」と「%1/A.csv」は、どちらも「%1/A.xml」に書き込まれます。\n"
               "どのファイルも変換しませんでした。";
        // One unsuitable name refuses the whole batch: a.csv could be converted but is left alone
        // too.
        QTest::newRow("no .csv in exact case")
            << QStringList{"a.csv", "B.CSV"}
            << "「%1/B.CSV」の名前には「.xml」に置き換える「.csv」がありません。\n"
               "どのファイルも変換しませんでした。";
    }
    void refusedBatchAsksNothingAndWritesNothing() {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QTemporaryDir dir;
        QStringList files;
        for (const QString& name : names) {
            files << dir.filePath(name);
            Write(files.back(), Crlf({"a", "1"}));
        }
        Window w;
        QSignalSpy done(w.batch(), &BatchDrop::finished);
        DropFiles(w.window->findChild<QWidget*>("TBOX_csvpass"), files);
        QVERIFY(done.wait(5000));
        QCOMPARE(w.box->requests.size(), std::size_t{1});
        QCOMPARE(w.box->requests[0].buttons, MsgButtons::Ok);
        // arg() fills in every %1 of the row's text at once, with the folder that is known only
        // now.
        QCOMPARE(w.box->requests[0].text, text.arg(QDir::toNativeSeparators(dir.path())));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), names.size());
        w.window->close();
    }

    // A batch that takes longer than about a second shows its progress; its
    // cancel button stops the batch after the files in hand, and the window
    // answers meanwhile.
    void cancelStopsAfterTheFilesInHand() {
        auto gate = std::make_shared<Gate>();
        Window w([gate](ConvertJob, const ShowMessage& show) {
            std::unique_lock lock(gate->mutex);
            ++gate->taken;
            // Waiting releases the mutex, so several conversions can be held here together and
            // Taken() can still read the count.
            gate->open_.wait(lock, [&] { return gate->opened; });
            // The message is shown without the lock, so that reporting can't hold up the other
            // conversions or the test's thread.
            lock.unlock();
            show("変換が完了しました。", Outcome::Completed);
        });
        // Let go even when a check below fails, so that the window can end.
        const std::unique_ptr<Gate, void (*)(Gate*)> opener(gate.get(), [](Gate* g) { g->Open(); });
        QTemporaryDir dir;
        QStringList files;
        // Must be more files than are ever converted at once, or none would be left for the cancel
        // to stop.
        for (int i = 0; i < 40; ++i) {
            files << dir.filePath(QStringLiteral("f%1.csv").arg(i));
            Write(files.back(), Crlf({"a", "1"}));
        }
        QSignalSpy done(w.batch(), &BatchDrop::finished);
        DropFiles(w.window->findChild<QWidget*>("TBOX_csvpass"), files);

        const auto shown = [&w] {
            // Null until the batch has made its dialog, hence the check before isVisible().
            const QProgressDialog* dialog = w.batch()->progress();
            return dialog != nullptr && dialog->isVisible();
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 5000);
        QProgressDialog* progress = w.batch()->progress();
        QCOMPARE(progress->maximum(), 40);
        // The window answers: the option panel opens while the files wait.
        auto* toggle = w.window->findChild<QPushButton*>("Command1");
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(w.window->extflag(), ExtFlag(std::int16_t{1}));

        auto* cancel = progress->findChild<QPushButton*>();
        QVERIFY(cancel != nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Read after the cancel and before the gate opens: no held conversion can have ended and
        // made room for another file.
        const int inHand = gate->Taken();
        QVERIFY(inHand >= 1 && inHand < 40);
        gate->Open();
        QVERIFY(done.wait(5000));
        QCOMPARE(gate->Taken(), inHand);  // no file begun after the cancel
        QCOMPARE(w.box->requests.size(), std::size_t{2});
        // The held files still finish and count as converted: with 4 in hand, 4 converted, no
        // failures and 36 not begun.
        QCOMPARE(w.box->requests[1].text, BatchEndText(static_cast<std::size_t>(inHand), {},
                                                       static_cast<std::size_t>(40 - inHand)));
        QVERIFY(w.box->requests[1].text.startsWith(QStringLiteral("途中で中止しました。")));
        // Polled, as the dialog may go only after `finished` has been emitted.
        QTRY_VERIFY(w.batch()->progress() == nullptr);
        w.window->close();
    }

    void questionNamesTheFolderOrEachOwn() {
        // The question is built from the jobs' output paths alone, so no window or files are
        // needed. With both in /d the folder is named; once one moves to /e, the text speaks of
        // each file's own folder.
        std::vector<ConvertJob> jobs(2);
        jobs[0].xmlpass = "/d/a.xml";
        jobs[1].xmlpass = "/d/b.xml";
        QCOMPARE(
            BatchQuestion(jobs),
            QStringLiteral("2個のCSVファイルを変換します。\n"
                           "フォルダー「/d」に、名前の「.csv」を「.xml」に置き換えたファイルとして"
                           "書き込みます。同じ名前のファイルは置き換えます。\n"
                           "よろしいですか？"));
        jobs[1].xmlpass = "/e/b.xml";
        QVERIFY(BatchQuestion(jobs).contains(
            QStringLiteral("\nそれぞれのCSVファイルと同じフォルダーに、")));
    }
};

// Defines the RunTests that the shared main() calls. The moc file is included below because the
// Q_OBJECT class is defined in this source file, not in a header.
TAVREN_QTEST_MAIN(BatchDropTest)
#include "batchdrop_test.moc"
