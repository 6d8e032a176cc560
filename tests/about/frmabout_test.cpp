// SPDX-License-Identifier: MIT
// The About dialog as a person uses it: opened from the menu command, closed by
// OK, Enter, Escape, the close box or the main window's teardown, and its
// system information button.
#include "ui/frmabout.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <array>
#include <functional>
#include <vector>

#include "app/teardown.h"
#include "tests/support/qtestmain.h"
#include "tests/support/recordingmessagebox.h"
#include "tests/support/servicefakes.h"
#include "tests/support/widgets.h"
#include "ui/forms.h"

namespace tavren {
namespace {

class NoSettings final : public ISettingsStore {
  public:
    void WriteSetting(const QString&, const QString&, const QString&, const QString&) override {}
};

// What was seen of the dialog while the opening command was still running.
struct Seen {
    // Set once the dialog is found as the active modal widget. If it stays false, the other flags
    // are only their defaults, which is why the tests check it first.
    bool ran = false;
    bool visible = false;
    bool modal = false;
    bool owned = false;
    bool loaded = false;
    bool focusOnOk = false;
    bool returned = false;  // the command had returned when the dialog was up
};

using test::Find;

// The dialog's controls that the tests below use, found by their object names.
struct AboutControls {
    // The pointers are good only while the dialog lives. VTitle[0] stays null so that VTitle[1]
    // and VTitle[2] match the numbers in the object names.
    explicit AboutControls(const frmAbout& d)
        : picIcon(Find<QLabel>(d, "picIcon")),
          Label1(Find<QLabel>(d, "Label1")),
          VTitle{nullptr, Find<QLabel>(d, "VTitle1"), Find<QLabel>(d, "VTitle2")},
          cmdOK(Find<QPushButton>(d, "cmdOK")),
          cmdSysInfo(Find<QPushButton>(d, "cmdSysInfo")) {}

    QLabel* picIcon;
    QLabel* Label1;
    std::array<QLabel*, 3> VTitle;  // indexes 1 and 2
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;
};

}  // namespace

class FrmAboutTest : public QObject {
    Q_OBJECT

  private:
    // Runs the opening command; once the dialog is up, looks at it and hands
    // it to act. A dialog that act leaves open is closed after a while so the
    // test ends, and counts as not closed.
    QPointer<frmAbout> OpenAndAct(const std::function<void(frmAbout&)>& act, Seen& seen) {
        // Becomes null when the dialog is deleted, so a caller can tell a destroyed dialog from
        // one merely hidden.
        QPointer<frmAbout> opened;
        bool returned = false;
        // Queued before ShowAbout is called, because that call does not return while the dialog is
        // up; the callback then runs inside the dialog's event loop, where returned is still
        // false.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            opened = dialog;
            seen.ran = true;
            seen.returned = returned;
            seen.visible = dialog->isVisible();
            seen.modal = dialog->isModal();
            seen.owned = dialog->parentWidget() == &owner_;
            const auto loaded = Forms::Loaded();
            seen.loaded = std::find(loaded.begin(), loaded.end(), dialog) != loaded.end();
            // Keyboard focus settles only once the window is active, and the tests type into the
            // focus widget. Without activation act is skipped and the safety timer ends the
            // dialog.
            if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; })) {
                return;
            }
            seen.focusOnOk = dialog->focusWidget() == AboutControls(*dialog).cmdOK;
            act(*dialog);
        });
        QPointer<frmAbout> stuck;
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, [&] {
            if (opened) {
                stuck = opened;
                opened->done(0);
            }
        });
        safety.start(10000);
        ShowAbout(&owner_, services_);
        returned = true;
        if (stuck) return stuck;
        return opened;
    }

    QWidget owner_;
    test::FakeRegistry registry_;
    test::FakeFileTest files_;
    test::RecordingLauncher launcher_;
    test::RecordingMessageBox box_;
    SysInfoServices services_{registry_, files_, launcher_, box_};

  private slots:
    // Run by Qt Test before the first test function. The owner must be on screen before a dialog
    // is opened over it.
    void initTestCase() {
        owner_.setWindowTitle(QStringLiteral("Tavren"));
        owner_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner_));
    }

    // What a screen reader is told of the dialog's controls.
    void accessibleNames() {
        frmAbout dialog(&owner_, services_);
        const AboutControls c(dialog);
        struct Row {
            QWidget* widget;
            QAccessible::Role role;
            QString name;
        };
        const std::vector<Row> rows{
            {c.picIcon, QAccessible::Graphic, QStringLiteral("Tavren のアイコン")},
            {c.Label1, QAccessible::StaticText, QStringLiteral("Tavren")},
            {c.VTitle[1], QAccessible::StaticText, QStringLiteral("Version 1.0")},
            {c.VTitle[2], QAccessible::StaticText, c.VTitle[2]->text()},
            {c.cmdOK, QAccessible::Button, QStringLiteral("OK")},
            {c.cmdSysInfo, QAccessible::Button, QStringLiteral("システム情報")},
        };
        for (const Row& row : rows) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row.widget);
            QVERIFY(accessible != nullptr);
            QCOMPARE(accessible->role(), row.role);
            QCOMPARE(accessible->text(QAccessible::Name), row.name);
        }
        // VTitle[2] was compared with its own text above, so an empty label would have passed;
        // this rules that out.
        QVERIFY(!c.VTitle[2]->text().isEmpty());
        QVERIFY(!QAccessible::queryAccessibleInterface(c.cmdSysInfo)
                     ->text(QAccessible::Description)
                     .isEmpty());
    }

    // Qt Test calls this to make the rows for closes(), matched by the _data suffix. The numbers
    // are the cases of the switch there.
    void closes_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("OK button") << 0;
        QTest::newRow("Enter") << 1;
        QTest::newRow("Escape") << 2;
        QTest::newRow("close box") << 3;
        QTest::newRow("owner's teardown") << 4;
    }

    // The dialog and the command-line converter show one version: the dialog
    // "Version X.Y", the converter the full X.Y.Z.
    void versionIsTheCommandLinesVersion() {
        frmAbout dialog(&owner_, services_);
        const AboutControls c(dialog);
        // Anchored at both ends, so a third number or trailing text fails: `Version 1.0` gives
        // `1.0`, `Version 1.0.2` gives no match.
        const QRegularExpression shown(QStringLiteral("^Version (\\d+\\.\\d+)$"));
        const QRegularExpressionMatch about = shown.match(c.VTitle[1]->text());
        QVERIFY2(about.hasMatch(), qPrintable(c.VTitle[1]->text()));

        QProcess cli;
        cli.start(QStringLiteral(TAVREN_CONVERT_PROGRAM), {QStringLiteral("--version")});
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitCode(), 0);
        const QString printed = QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
        // Anchored only at the end, so a program name may come first; output ending in `1.0.3`
        // gives `1.0`, the part the dialog shows.
        const QRegularExpression full(QStringLiteral("(\\d+\\.\\d+)\\.\\d+$"));
        const QRegularExpressionMatch line = full.match(printed);
        QVERIFY2(line.hasMatch(), qPrintable(printed));
        QCOMPARE(about.captured(1), line.captured(1));
    }

    void closes() {
        QFETCH(int, way);
        Seen seen;
        bool stillUpWhenDone = false;
        const QPointer<frmAbout> left = OpenAndAct(
            [&](frmAbout& dialog) {
                switch (way) {
                    case 0:
                        QTest::mouseClick(AboutControls(dialog).cmdOK, Qt::LeftButton);
                        break;
                    case 1:
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                        break;
                    case 2:
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                        break;
                    case 3:
                        // Closes the window itself, so the dialog sees a close event as from its
                        // title bar, not a button press.
                        dialog.windowHandle()->close();
                        break;
                    case 4: {
                        // Teardown runs while the dialog's modal loop is still on the stack, so it
                        // has to close the dialog from within.
                        NoSettings settings;
                        UnloadMainWindow(owner_, settings);
                        break;
                    }
                }
                // Read before act returns: each way of closing must hide the dialog at once, yet
                // leave the object alive until here.
                stillUpWhenDone = dialog.isVisible();
            },
            seen);
        QVERIFY(seen.ran);
        QVERIFY(seen.visible);
        QVERIFY(seen.modal);
        QVERIFY(seen.owned);
        QVERIFY(seen.loaded);
        QVERIFY(seen.focusOnOk);
        QVERIFY2(!seen.returned, "the command returned while the dialog was up");
        QVERIFY2(!stillUpWhenDone, "the dialog did not close");
        QVERIFY2(left.isNull(), "the dialog outlived its closing");
        const auto loaded = Forms::Loaded();
        QVERIFY(std::find_if(loaded.begin(), loaded.end(), [](QWidget* w) {
                    return qobject_cast<frmAbout*>(w) != nullptr;
                }) == loaded.end());
    }

    void systemInformationKeepsTheDialogOpen() {
        registry_.Set("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH",
                      test::Text("/usr/bin/hardinfo"));
        launcher_.launched.clear();
        box_.requests.clear();
        Seen seen;
        // Collected in flags and checked after the dialog is gone: a failing QVERIFY inside the
        // callback would leave only the callback, before OK is pressed.
        bool upAfterPresses = false;
        bool tabReachesSysInfo = false;
        bool altPressed = false;
        OpenAndAct(
            [&](frmAbout& dialog) {
                const AboutControls c(dialog);
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
                tabReachesSysInfo = dialog.focusWidget() == c.cmdSysInfo;
                // Alt+S presses the button as a visible click, which ends a moment later.
                QTest::keyClick(dialog.focusWidget(), Qt::Key_S, Qt::AltModifier);
                // Waiting for the first launch keeps the two presses apart, so that the mouse
                // click counts as a second one.
                altPressed = QTest::qWaitFor([this] { return !launcher_.launched.isEmpty(); });
                QTest::mouseClick(c.cmdSysInfo, Qt::LeftButton);
                upAfterPresses = dialog.isVisible();
                c.cmdOK->click();
            },
            seen);
        QVERIFY(seen.ran);
        QVERIFY2(altPressed, "Alt+S did not press the button");
        QVERIFY(upAfterPresses);
        QCOMPARE(launcher_.launched, (QStringList{QStringLiteral("/usr/bin/hardinfo"),
                                                  QStringLiteral("/usr/bin/hardinfo")}));
        QVERIFY(box_.requests.empty());
        QVERIFY(tabReachesSysInfo);
    }

    void unavailableToolShowsMessageOverTheDialog() {
        // An earlier test leaves a tool path in registry_; with it the tool would start and no
        // message would appear.
        FakeRegistryReset();
        Seen seen;
        QWidget* boxOwner = nullptr;
        QPointer<frmAbout> dialogSeen;
        OpenAndAct(
            [&](frmAbout& dialog) {
                dialogSeen = &dialog;
                const AboutControls c(dialog);
                c.cmdSysInfo->click();
                if (!box_.requests.empty()) boxOwner = box_.requests.back().owner;
                // On failure this leaves only the callback, with OK not yet pressed; the safety
                // timer in OpenAndAct then closes a dialog that is still open.
                QVERIFY(dialog.isVisible());
                c.cmdOK->click();
            },
            seen);
        QVERIFY(seen.ran);
        QCOMPARE(box_.requests.size(), std::size_t{1});
        QCOMPARE(box_.requests[0].text, QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"));
        QVERIFY(boxOwner != nullptr);
        QVERIFY(launcher_.launched.isEmpty());
    }

  private:
    // Assigns into the existing member, so services_ goes on using the object it was built with.
    void FakeRegistryReset() {
        registry_ = test::FakeRegistry();
        launcher_.launched.clear();
        box_.requests.clear();
    }
};

}  // namespace tavren

// The moc include after this is needed because a Q_OBJECT class is defined in a .cpp file; Qt Test
// finds the test slots through its output.
TAVREN_QTEST_MAIN(tavren::FrmAboutTest)
#include "frmabout_test.moc"
