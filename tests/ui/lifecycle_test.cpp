// SPDX-License-Identifier: MIT
// Start-up, the quit command and the teardown: Fin's answers and keys, the
// placement values, the order of unloading and writing, and the settings file.
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/fin.h"
#include "app/module1.h"
#include "app/settingsstore.h"
#include "app/teardown.h"
#include "tests/support/modal.h"
#include "tests/support/qtestmain.h"
#include "tests/support/recordingmessagebox.h"
#include "tests/support/widgets.h"
#include "ui/forms.h"
#include "ui/frmmain.h"

using namespace tavren;
using tavren::test::RecordingMessageBox;
using tavren::test::WhenModal;

namespace {

// A store that logs every write, sharing its log with the windows below.
class RecordingStore final : public ISettingsStore {
  public:
    // The log is held by reference, so it must outlive the store. Sharing one list with the
    // windows puts unloads and writes in a single sequence, which lets a test check their order
    // against each other.
    explicit RecordingStore(QStringList& log) : log_(log) {}
    void WriteSetting(const QString& application, const QString& section, const QString& key,
                      const QString& value) override {
        // One entry reads Tavren/Settings/MainLeft=-300. The four-argument arg() fills all places
        // at once, so a percent sign in a value is not taken for another place.
        log_ << QStringLiteral("%1/%2/%3=%4").arg(application, section, key, value);
    }

  private:
    QStringList& log_;
};

// A loaded window other than the main one: logs its unload.
class OtherWindow final : public QWidget {
  public:
    // Registering in the constructor makes the order of construction the order in Forms, which is
    // what "newest first" is measured by.
    OtherWindow(QString name, QStringList& log) : name_(std::move(name)), log_(log) {
        Forms::Add(this);
    }
    // Closing such a window only hides it, since the tests keep it on the stack. It therefore
    // leaves Forms here, while the pointer is still valid.
    ~OtherWindow() override { Forms::Remove(this); }

  protected:
    // The entry is written when the close arrives, not when the window is destroyed, so the log
    // shows the moment of unloading. Accepting the event lets the window hide.
    void closeEvent(QCloseEvent* event) override {
        log_ << QStringLiteral("unload ") + name_;
        event->accept();
    }

  private:
    QString name_;
    QStringList& log_;
};

// The entries expected from one close, in the order they must be written. TwipsText does the
// conversion here too, so an error in it would not show; twipsText() and the literal -300 in
// teardownOrder() cover that.
QStringList Placement(const QRect& frame) {
    const QString prefix = QStringLiteral("Tavren/Settings/");
    return {prefix + QStringLiteral("MainLeft=") + TwipsText(frame.left()),
            prefix + QStringLiteral("MainTop=") + TwipsText(frame.top()),
            prefix + QStringLiteral("MainWidth=") + TwipsText(frame.width()),
            prefix + QStringLiteral("MainHeight=") + TwipsText(frame.height())};
}

}  // namespace

class LifecycleTest : public QObject {
    Q_OBJECT
  private slots:
    // By default Qt asks the application to quit once its last visible window closes, and these
    // tests close windows all along.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Qt Test runs this after each data row, when the row's stack windows are already destroyed,
    // so a window still around is blamed on the row that left it.
    void cleanup() { tavren::test::VerifyNoWindowLeft(); }

    void finAsks_data() {
        QTest::addColumn<MsgAnswer>("answer");
        QTest::addColumn<int>("ended");
        QTest::newRow("Yes ends the process") << MsgAnswer::Yes << 1;
        QTest::newRow("No changes nothing") << MsgAnswer::No << 0;
    }
    void finAsks() {
        QFETCH(MsgAnswer, answer);
        QFETCH(int, ended);
        RecordingMessageBox box;
        box.answer = answer;
        QWidget owner;
        // Ending the process is handed to Fin as a callback, so the test can count the calls and
        // live on.
        int endCalls = 0;
        Fin(box, &owner, [&endCalls] { ++endCalls; });
        QCOMPARE(endCalls, ended);
        // Must come before front(), which is undefined on an empty vector; a failed QCOMPARE
        // returns from the test.
        QCOMPARE(box.requests.size(), std::size_t{1});
        const MsgRequest& asked = box.requests.front();
        QCOMPARE(asked.text, QStringLiteral("本当に終了しますか？"));
        QCOMPARE(asked.title, QStringLiteral("終了"));
        QCOMPARE(asked.buttons, MsgButtons::YesNo);
        QCOMPARE(asked.icon, MsgIcon::None);
        QCOMPARE(asked.owner, &owner);
    }

    // The real box: Escape and the close box leave it up; Enter answers Yes,
    // a click on No answers No.
    void finBoxKeys_data() {
        QTest::addColumn<bool>("pressEnter");
        QTest::addColumn<int>("ended");
        QTest::newRow("Enter") << true << 1;
        QTest::newRow("No button") << false << 0;
    }
    void finBoxKeys() {
        QFETCH(bool, pressEnter);
        QFETCH(int, ended);
        QtMessageBox box;
        QWidget owner;
        owner.show();
        int endCalls = 0;
        // The handler only records what it sees, and the checks follow once Fin has returned: a
        // failed QVERIFY inside a lambda leaves just the lambda, not the test.
        bool stillUpAfterEscape = false;
        bool stillUpAfterClose = false;
        QString title;
        QString text;
        bool noIcon = false;
        // Has to be set up before Fin is called, because Fin does not return until the box has
        // been answered.
        WhenModal(&owner, [&](QWidget* modal) {
            auto* messageBox = qobject_cast<QMessageBox*>(modal);
            QVERIFY(messageBox != nullptr);
            title = messageBox->windowTitle();
            text = messageBox->text();
            noIcon = messageBox->icon() == QMessageBox::NoIcon;
            // Each attempt is followed at once by a look at the visibility, so a box that gives
            // way to Escape is told apart from one that gives way to close().
            QTest::keyClick(messageBox, Qt::Key_Escape);
            stillUpAfterEscape = messageBox->isVisible();
            messageBox->close();
            stillUpAfterClose = messageBox->isVisible();
            if (pressEnter) {
                // The key goes to the box and not to a button, so the answer comes from the box's
                // own default.
                QTest::keyClick(messageBox, Qt::Key_Return);
            } else {
                messageBox->button(QMessageBox::No)->click();
            }
        });
        Fin(box, &owner, [&endCalls] { ++endCalls; });
        QVERIFY(stillUpAfterEscape);
        QVERIFY(stillUpAfterClose);
        QCOMPARE(title, QStringLiteral("終了"));
        QCOMPARE(text, QStringLiteral("本当に終了しますか？"));
        QVERIFY(noIcon);
        QCOMPARE(endCalls, ended);
        owner.close();
    }

    void twipsText_data() {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("text");
        // Each pixel counts 15: 277 gives 4155 and -20 gives -300. The last row, 123456 * 15 =
        // 1851840, would show thousands separators if the number were formatted for a locale.
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("one pixel") << 1 << "15";
        QTest::newRow("width closed") << 277 << "4155";
        QTest::newRow("past the left edge") << -20 << "-300";
        QTest::newRow("no grouping") << 123456 << "1851840";
    }
    void twipsText() {
        QFETCH(int, pixels);
        QFETCH(QString, text);
        QCOMPARE(TwipsText(pixels), text);
    }

    // Other windows go first, newest first; then the four writes in order. A
    // minimized window writes nothing, also when it is maximized as well.
    void teardownOrder_data() {
        QTest::addColumn<Qt::WindowStates>("state");
        QTest::newRow("normal") << Qt::WindowStates{};
        QTest::newRow("minimized writes nothing") << Qt::WindowStates{Qt::WindowMinimized};
        QTest::newRow("maximized and minimized writes nothing")
            << (Qt::WindowMaximized | Qt::WindowMinimized);
    }
    void teardownOrder() {
        QFETCH(Qt::WindowStates, state);
        const bool minimized = state.testFlag(Qt::WindowMinimized);
        QStringList log;
        // Log, store and window are declared in this order so that they are destroyed in reverse:
        // the window's unload callback refers to the store, and the store to the log.
        RecordingStore store(log);
        MainServices services;
        services.messageBox = std::make_shared<RecordingMessageBox>();
        services.unload = [&store](frmMain& w) { UnloadMainWindow(w, store); };
        frmMain w(std::move(services));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The negative left edge makes the expected MainLeft -20 * 15 = -300, so a lost sign would
        // be noticed.
        w.move(-20, 40);
        OtherWindow older(QStringLiteral("older"), log);
        OtherWindow newer(QStringLiteral("newer"), log);
        older.show();
        newer.show();
        if (state != Qt::WindowStates{}) {
            w.setWindowState(state);
            QCOMPARE(w.windowState(), state);
        }
        // A window system may apply a move later, so the test waits for the position before it
        // takes the frame that the written values are compared with.
        QTRY_COMPARE(w.frameGeometry().topLeft(), QPoint(-20, 40));
        const QRect frame = w.frameGeometry();

        // close() returns true only if the close event was accepted.
        QVERIFY(w.close());

        // The two unloads are expected in every row; only the writes depend on the window state.
        QStringList expected{QStringLiteral("unload newer"), QStringLiteral("unload older")};
        if (!minimized) {
            expected += Placement(frame);
            // A fixed text, independent of the helpers that built the rest of the list.
            QVERIFY(expected.contains(QStringLiteral("Tavren/Settings/MainLeft=-300")));
        }
        // Comparing whole lists also catches a surplus entry, such as a write by a minimized
        // window.
        QCOMPARE(log, expected);
        QVERIFY(!older.isVisible());
        QVERIFY(!newer.isVisible());
    }

    // The placement lands in <config>/Tavren/Tavren.conf, group [Settings],
    // and replaces values of an earlier close.
    void settingsFile() {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QString file = QDir(config.path()).filePath(QStringLiteral("Tavren/Tavren.conf"));
        QtSettingsStore store(config.path());
        QCOMPARE(store.FilePath(QStringLiteral("Tavren")), file);
        // An old value that the close must replace. If it were kept or stored under another key,
        // the value 450 or the count of four keys below would fail.
        store.WriteSetting(QStringLiteral("Tavren"), QStringLiteral("Settings"),
                           QStringLiteral("MainLeft"), QStringLiteral("999"));

        MainServices services;
        services.messageBox = std::make_shared<RecordingMessageBox>();
        services.unload = [&store](frmMain& w) { UnloadMainWindow(w, store); };
        frmMain w(std::move(services));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // In the file these become 30 * 15 = 450 and -15 * 15 = -225.
        w.move(30, -15);
        QTRY_COMPARE(w.frameGeometry().topLeft(), QPoint(30, -15));
        const QRect frame = w.frameGeometry();
        QVERIFY(w.close());

        QSettings read(file, QSettings::IniFormat);
        QCOMPARE(read.childGroups(), QStringList{QStringLiteral("Settings")});
        read.beginGroup(QStringLiteral("Settings"));
        QCOMPARE(read.childKeys().size(), 4);
        QCOMPARE(read.value(QStringLiteral("MainLeft")).toString(), QStringLiteral("450"));
        QCOMPARE(read.value(QStringLiteral("MainTop")).toString(), QStringLiteral("-225"));
        QCOMPARE(read.value(QStringLiteral("MainWidth")).toString(), TwipsText(frame.width()));
        QCOMPARE(read.value(QStringLiteral("MainHeight")).toString(), TwipsText(frame.height()));

        // QSettings would read back several spellings of the same value, so the bytes are checked
        // as well: the negative number stands without quotes, and MainHeight comes first although
        // it is written last.
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray content = raw.readAll();
        QVERIFY2(content.contains("[Settings]\nMainHeight="), content.constData());
        QVERIFY2(content.contains("\nMainTop=-225\n"), content.constData());
    }

    // A store that refuses the write does not keep the window from closing.
    void refusedWrite() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString notAFolder = QDir(dir.path()).filePath(QStringLiteral("file"));
        // Opening for writing creates an ordinary file where the store expects its folder, so no
        // Tavren folder can be made below it.
        QFile blocker(notAFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QtSettingsStore store(notAFolder);
        MainServices services;
        services.messageBox = std::make_shared<RecordingMessageBox>();
        services.unload = [&store](frmMain& w) { UnloadMainWindow(w, store); };
        frmMain w(std::move(services));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QVERIFY(!QFileInfo(store.FilePath(QStringLiteral("Tavren"))).exists());
    }

    // The application's own wiring of the menu: バージョン情報 opens the About
    // dialog over the window, and 終了する asks through the real box, whose No
    // leaves the window up.
    void applicationMenu_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("modalClass");
        QTest::newRow("about") << "mnuHelpAbout"
                               << "tavren::frmAbout";
        QTest::newRow("exit, answered No") << "mnuFileExit"
                                           << "QMessageBox";
    }
    void applicationMenu() {
        QFETCH(QString, action);
        QFETCH(QString, modalClass);
        QTemporaryDir config;
        QVERIFY(config.isValid());
        // qgetenv returns a null array for an unset variable and an empty one for an empty
        // variable; the end of the test relies on this to restore either state.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

        // A QPointer turns null when the window is deleted, which is how the test sees it go after
        // the close.
        const QPointer<frmMain> form(Module1::Main());
        QVERIFY(form != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        auto* command = form->findChild<QAction*>(action);
        QVERIFY2(command != nullptr, qPrintable(action));
        QVERIFY(command->isEnabled());
        QString seenClass;
        QWidget* seenOwner = nullptr;
        // Set up before trigger(), which returns only after the modal window is gone. If none
        // opens, seenClass stays empty and the comparison fails.
        WhenModal(form, [&](QWidget* modal) {
            seenClass = QString::fromLatin1(modal->metaObject()->className());
            seenOwner = modal->parentWidget();
            // The message box ignores Escape, as finBoxKeys() shows, so it needs a click on No;
            // the other dialog is dismissed by the key.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->button(QMessageBox::No)->click();
            } else {
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        command->trigger();
        QCOMPARE(seenClass, modalClass);
        QCOMPARE(seenOwner, form.data());
        QVERIFY(form->isVisible());
        QVERIFY(form->close());
        QTRY_VERIFY(form.isNull());
        if (saved.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", saved);
        }
    }

    // The application's own wiring: closing the window started by Module1
    // writes under $XDG_CONFIG_HOME, and the window goes away.
    void startUpAndClose() {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

        frmMain* form = Module1::Main();
        QVERIFY(form != nullptr);
        // Taken while the window is alive. After the close, only this pointer may be consulted,
        // since form may dangle.
        const QPointer<frmMain> alive(form);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY(form->close());
        // The deletion may wait for the event loop, which QTRY_VERIFY keeps running.
        QTRY_VERIFY(alive.isNull());
        if (saved.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", saved);
        }

        // The path is built from the temporary folder and not asked of a store, which proves that
        // the start-up code followed the environment variable.
        QSettings read(QDir(config.path()).filePath(QStringLiteral("Tavren/Tavren.conf")),
                       QSettings::IniFormat);
        read.beginGroup(QStringLiteral("Settings"));
        QCOMPARE(read.childKeys().size(), 4);
    }
};

TAVREN_QTEST_MAIN(LifecycleTest)
#include "lifecycle_test.moc"
