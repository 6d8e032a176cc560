// SPDX-License-Identifier: MIT
// The main window as the user meets it, offscreen: its state at start, the
// two toggles and the widths, the keyboard order, the job of the convert
// button, the choosers over a stand-in and over the real dialog, typing and
// dropping into the fields, the menu, and one conversion from end to end.
#include "ui/frmmain.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>

#include "convert/convertzuxml.h"
#include "tests/support/fakedialog.h"
#include "tests/support/modal.h"
#include "tests/support/qtestmain.h"
#include "tests/support/recordingmessagebox.h"
#include "tests/support/widgets.h"
#include "ui/commondialog.h"
#include "ui/pathfield.h"
#include "ui/shapes.h"
#include "ui/taskbar.h"
#include "ui/twips.h"

using namespace tavren;
using tavren::test::DragAndDrop;
using tavren::test::FakeDialog;
using tavren::test::Find;
using tavren::test::FlagValue;
using tavren::test::RecordingMessageBox;
using tavren::test::WhenModal;

namespace {

struct Harness {
    explicit Harness(WindowMaking making = WindowMaking::Whole) {
        MainServices services;
        // The default member initializers below run before this body, so `box` and `dialog`
        // already exist here although they are declared further down.
        services.messageBox = box;
        // The capture copies the shared pointer, so each request for a dialog gets the one object
        // that the test scripts through `h.dialog`. The owner passed in is ignored.
        services.commonDialog = [d = dialog](QWidget&) { return d; };
        // Keeps the job and reports once with a fixed text, without touching a file. One run of
        // the conversion therefore adds one entry to `jobs`, and its report can be looked for in
        // `box->requests`.
        services.convert = [this](ConvertJob job, const ShowMessage& show) {
            jobs.push_back(std::move(job));
            show("報告", Outcome::Completed);
        };
        window = std::make_unique<frmMain>(std::move(services), nullptr, making);
    }
    // Shows the window as the application does; whether it came up on the
    // screen.
    [[nodiscard]] bool Show() const {
        // A const method may do this because only the window changes, not the pointer. The wait
        // gives up after a timeout and returns false, which is why callers wrap the call in
        // QVERIFY before they go on to anything that needs a window on the screen.
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    // Shared with the window's services: the test and the window look at the same recorder.
    std::shared_ptr<RecordingMessageBox> box = std::make_shared<RecordingMessageBox>();
    std::shared_ptr<FakeDialog> dialog = std::make_shared<FakeDialog>();
    // In the order of the runs, so `front()` is the first conversion.
    std::vector<ConvertJob> jobs;
    // Declared last so that it is destroyed first: while the window goes, the `jobs` vector that
    // its convert closure writes to is still there.
    std::unique_ptr<frmMain> window;
};

// The window's controls that the tests below use, found by their object names.
struct Controls {
    // Looks every control up once, at construction. The pointers don't own anything and are good
    // only while the window lives. For a window made with AroundFirstPicture, build this after
    // `panelMade()` is true: until then the option panel's controls, such as TBOX_roottag, don't
    // exist.
    explicit Controls(const frmMain& w)
        : Shape1{Find<Shape>(w, "Shape1(0)"), Find<Shape>(w, "Shape1(1)")},
          TBOX_csvpass(Find<DropLineEdit>(w, "TBOX_csvpass")),
          TBOX_xmlpass(Find<DropLineEdit>(w, "TBOX_xmlpass")),
          TBOX_roottag(Find<DropLineEdit>(w, "TBOX_roottag")),
          TBOX_linetag(Find<DropLineEdit>(w, "TBOX_linetag")),
          TBOX_xslpass(Find<DropLineEdit>(w, "TBOX_xslpass")),
          CBottun{Find<QPushButton>(w, "CBottun(0)"), Find<QPushButton>(w, "CBottun(1)"),
                  Find<QPushButton>(w, "CBottun(2)"), Find<QPushButton>(w, "CBottun(3)")},
          Command1(Find<QPushButton>(w, "Command1")),
          CBOX_header(Find<QCheckBox>(w, "CBOX_header")),
          CBOX_xslt(Find<QCheckBox>(w, "CBOX_xslt")),
          mnuFile(Find<QMenu>(w, "mnuFile")),
          mnuHelp(Find<QMenu>(w, "mnuHelp")),
          mnuFileExit(Find<QAction>(w, "mnuFileExit")) {}

    // The index is the number in the object name. [0] is inside the client area from the start,
    // [1] only while the option panel is open.
    std::array<Shape*, 2> Shape1;
    DropLineEdit* TBOX_csvpass;
    DropLineEdit* TBOX_xmlpass;
    DropLineEdit* TBOX_roottag;
    DropLineEdit* TBOX_linetag;
    DropLineEdit* TBOX_xslpass;
    // [0] chooses the CSV file, [1] the XML file, [2] converts and [3] chooses the stylesheet. The
    // same numbers are the argument of `CBottun_Click`.
    std::array<QPushButton*, 4> CBottun;
    QPushButton* Command1;
    QCheckBox* CBOX_header;
    QCheckBox* CBOX_xslt;
    QMenu* mnuFile;
    QMenu* mnuHelp;
    QAction* mnuFileExit;
};

// The window's own file dialog, as the application gives it.
std::shared_ptr<ICommonDialog> RealDialog(QWidget& owner) {
    // The window is handed on as the dialog's owner. realDialogMadeAtFirstChooser counts the file
    // dialogs among the window's descendants, so it depends on this.
    return std::make_shared<QtCommonDialog>(&owner);
}

// Types `text` key by key, as a keyboard with input method would deliver it.
void TypeText(QWidget* widget, const QString& text) {
    // Goes by UTF-16 unit, which is one character each for the texts used here; a character
    // outside the basic plane would arrive as two halves.
    for (const QChar c : text) {
        // The key code is unknown on purpose: a line edit inserts the text that the event carries.
        // The event goes straight to `widget`, so the field needs no focus. Text already in the
        // field stays, so tests that want a fresh value clear it first.
        QTest::sendKeyEvent(QTest::KeyAction::Click, widget, Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    }
}

// The contrast ratio of two colours, from their relative luminance (WCAG 2).
double Contrast(const QColor& a, const QColor& b) {
    // Runs from 0 for black to 1 for white, since the three weights add up to 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            // Undoes the sRGB gamma, with a straight line for values near black. A channel at 0.5
            // becomes (0.555 / 1.055)^2.4, about 0.21, so half the channel value is much less than
            // half the light.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour is put on top, so the order of the arguments doesn't matter. Equal
    // colours give 1, black and white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// True when the whole widget lies in the client area. A widget's geometry is in its parent's
// coordinates, so the answer is meaningful for direct children of the client.
bool InsideClient(const frmMain& window, const QWidget* widget) {
    return window.client()->rect().contains(widget->geometry());
}

// True when not one pixel overlaps. This is not the opposite of InsideClient: a widget cut by the
// edge fails both, so a panel only half pushed out is caught by either check.
bool OutsideClient(const frmMain& window, const QWidget* widget) {
    return !window.client()->rect().intersects(widget->geometry());
}

}  // namespace

// Qt Test runs each slot as a test, and a slot with a `_data` partner once for every row of its
// table. Each test builds its own window, so no test or row starts from what another left behind.
class FrmMainTest : public QObject {
    Q_OBJECT
  private slots:
    // Called after each test function and after each data row. The test's locals are gone by then,
    // its window included.
    void cleanup() { tavren::test::VerifyNoWindowLeft(); }

    // Reads a window nobody has touched yet. The other tests start from these values, for example
    // from the ticked header box and the tag names "root" and "line".
    void initialState() {
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QVERIFY(h.Show());

        QCOMPARE(w.windowTitle(), QStringLiteral("Tavren"));
        QVERIFY(w.windowIcon().availableSizes().contains(QSize(32, 32)));
        // A third value beside the toggle's own: widthsAndPanelToggle sees 1 after opening and 0
        // after closing again, so -1 means the panel has not been toggled yet.
        QCOMPARE(FlagValue(w.extflag()), -1);
        QCOMPARE(c.Command1->text(), QStringLiteral("拡張機能を開く→"));
        // `isVisible()` is false for every child of a window that isn't shown, so these two checks
        // say something only after Show().
        QVERIFY(!c.TBOX_xslpass->isVisible());
        QVERIFY(!c.CBottun[3]->isVisible());
        QVERIFY(c.CBOX_header->isChecked());
        QVERIFY(!c.CBOX_xslt->isChecked());
        QCOMPARE(c.TBOX_csvpass->text(), QString());
        QCOMPARE(c.TBOX_xmlpass->text(), QString());
        QCOMPARE(c.TBOX_roottag->text(), QStringLiteral("root"));
        QCOMPARE(c.TBOX_linetag->text(), QStringLiteral("line"));
        QCOMPARE(c.TBOX_xslpass->text(), QStringLiteral("*.xsl"));
        // Asks the window for its own focus child, which is known even when the window isn't the
        // active one.
        QCOMPARE(w.focusWidget(), c.CBottun[0]);
        // The variables are unset, not empty: they get a value when their field changes. That
        // holds for `xslpass` too, although its field already displays "*.xsl".
        QCOMPARE(w.csvpass(), std::optional<QString>());
        QCOMPARE(w.xslpass(), std::optional<QString>());

        // Fixed size, no minimize or maximize box, no default button.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        // Goes over all push buttons found in the window, so one added later is covered too.
        // `isDefault()` alone would not be enough: in a dialog, an autoDefault button becomes the
        // default one when it gets the focus.
        for (QPushButton* button : w.findChildren<QPushButton*>()) {
            QVERIFY(!button->isDefault() && !button->autoDefault());
        }
        w.close();
    }

    // Titles, texts and shortcuts are properties of the actions, so the window isn't shown here.
    void menu() {
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QCOMPARE(c.mnuFile->title(), QStringLiteral("ファイル(&A)"));
        QCOMPARE(c.mnuHelp->title(), QStringLiteral("ﾍﾙﾌﾟ(&H)"));
        QStringList help;
        // Separators go in as "-", so the single comparison below covers texts, order and the
        // place of the separator.
        for (const QAction* action : c.mnuHelp->actions()) {
            help << (action->isSeparator() ? QStringLiteral("-") : action->text());
            // The letter after an ampersand is an access key, not a shortcut; this checks that no
            // item carries a key combination besides.
            QVERIFY(action->shortcut().isEmpty());
        }
        QCOMPARE(help, (QStringList{"目次(&C)", "ﾄﾋﾟｯｸの検索(&S)...", "-", "バージョン情報"}));
        QCOMPARE(c.mnuFile->actions().size(), 1);
        QCOMPARE(c.mnuFileExit->text(), QStringLiteral("終了する"));
    }

    // 設定(&O) sits between ファイル(&A) and ﾍﾙﾌﾟ(&H): the three encodings as
    // one exclusive group, shift-jis chosen, then reading quoted values, off.
    // Every item has an access key of its own, and the menu's title one that
    // no other title of the bar has.
    void choicesMenu() {
        Harness h;
        frmMain& w = *h.window;
        QStringList titles;
        // The bar's actions are the menus themselves, so their texts are the titles from left to
        // right.
        for (const QAction* action : w.menuBar()->actions()) {
            titles << action->text();
        }
        QCOMPARE(titles, (QStringList{"ファイル(&A)", "設定(&O)", "ﾍﾙﾌﾟ(&H)"}));
        const auto* menu = Find<QMenu>(w, "mnuOptions");
        QStringList items;
        QStringList keys;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                // A separator counts in `items` but not in `keys`, which is why the lists compared
                // below have six entries and five.
                items << QStringLiteral("-");
                continue;
            }
            // Name and state in one string, such as "mnuOptionsUtf8=off", so the comparison pins
            // which items are ticked as well as their order.
            items << action->objectName() + (action->isChecked() ? "=on" : "=off");
            QVERIFY(action->isCheckable());
            QVERIFY(action->isEnabled());
            // The access key is the character after the ampersand: "(&S)" gives "S". Without an
            // ampersand `indexOf` returns -1 and `mid(0, 1)` would quietly take the first
            // character of the text, so that is ruled out before the key is read.
            const qsizetype amp = action->text().indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0, qPrintable(action->text()));
            keys << action->text().mid(amp + 1, 1).toUpper();
        }
        QCOMPARE(items, (QStringList{"mnuOptionsShiftJis=on", "mnuOptionsWindows31j=off",
                                     "mnuOptionsUtf8=off", "-", "mnuOptionsQuotes=off",
                                     "mnuOptionsXmlNames=off"}));
        // Five different letters, so the equality also proves that no two items share a key.
        QCOMPARE(keys, (QStringList{"S", "W", "U", "Q", "N"}));
        // In an exclusive group, ticking one item unticks the one before. choicesReachTheJob
        // relies on it when it goes from UTF-8 back to shift-jis.
        QVERIFY(Find<QAction>(w, "mnuOptionsShiftJis")->actionGroup()->isExclusive());
        QCOMPARE(Find<QAction>(w, "mnuOptionsShiftJis")->actionGroup(),
                 Find<QAction>(w, "mnuOptionsUtf8")->actionGroup());
    }

    // Chosen as a person does it, the menu opened with a click on its title
    // and the item chosen by its access key, a choice reaches the job of the
    // next 変換する, and lasts for the window's life.
    void choicesReachTheJob_data() {
        QTest::addColumn<QList<int>>("keys");  // access keys pressed, one menu opening each
        QTest::addColumn<int>("encoding");     // DocumentEncoding
        QTest::addColumn<bool>("quotes");
        QTest::addColumn<bool>("xml_names");
        // With no key pressed, the jobs must carry the menu's defaults.
        QTest::newRow("nothing chosen")
            << QList<int>{} << int(DocumentEncoding::ShiftJis) << false << false;
        QTest::newRow("windows-31j")
            << QList<int>{Qt::Key_W} << int(DocumentEncoding::Windows31j) << false << false;
        QTest::newRow("UTF-8") << QList<int>{Qt::Key_U} << int(DocumentEncoding::Utf8) << false
                               << false;
        // The encodings replace each other: the second choice must take back the first.
        QTest::newRow("UTF-8, then shift-jis again")
            << QList<int>{Qt::Key_U, Qt::Key_S} << int(DocumentEncoding::ShiftJis) << false
            << false;
        QTest::newRow("quoted values read")
            << QList<int>{Qt::Key_Q} << int(DocumentEncoding::ShiftJis) << true << false;
        // Unlike an encoding, this item is a switch of its own, so choosing it twice ends where it
        // began.
        QTest::newRow("quoted values, on and off again")
            << QList<int>{Qt::Key_Q, Qt::Key_Q} << int(DocumentEncoding::ShiftJis) << false
            << false;
        // The two kinds of choice must not disturb each other.
        QTest::newRow("both") << QList<int>{Qt::Key_W, Qt::Key_Q}
                              << int(DocumentEncoding::Windows31j) << true << false;
        QTest::newRow("names made XML names")
            << QList<int>{Qt::Key_N} << int(DocumentEncoding::ShiftJis) << false << true;
    }
    void choicesReachTheJob() {
        QFETCH(QList<int>, keys);
        QFETCH(int, encoding);
        QFETCH(bool, quotes);
        QFETCH(bool, xml_names);
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QVERIFY(h.Show());
        auto* menu = Find<QMenu>(w, "mnuOptions");
        for (const int key : keys) {
            // In the menu bar's coordinates, as the click below needs it. The window has been
            // shown by now, so the bar is laid out and the rectangle is real.
            const QRect title = w.menuBar()->actionGeometry(menu->menuAction());
            QTest::mouseClick(w.menuBar(), Qt::LeftButton, Qt::NoModifier, title.center());
            // The key must not be sent before the menu is open, or it would not choose an item.
            QTRY_VERIFY(menu->isVisible());
            // Inside an open menu the letter alone chooses the item, so no Alt is needed.
            QTest::keyClick(menu, static_cast<Qt::Key>(key));
            // Waits for the menu to close: on a menu still open, the next round's click on the
            // title would close it instead of opening it.
            QTRY_VERIFY(!menu->isVisible());
        }
        // Two conversions with nothing touched in between; both jobs must carry the choice, so a
        // run must not reset it.
        for (int run = 0; run < 2; ++run) {
            QTest::mouseClick(c.CBottun[2], Qt::LeftButton);
        }
        // Checked before the loop, which would pass without a single comparison if no job had
        // arrived.
        QCOMPARE(h.jobs.size(), std::size_t{2});
        for (const ConvertJob& job : h.jobs) {
            QCOMPARE(int(job.encoding), encoding);
            QCOMPARE(job.quotes, quotes);
            QCOMPARE(job.xml_names, xml_names);
            // A job that starts from the window's button must not be marked as one from the
            // command line.
            QVERIFY(!job.command_line);
        }
        QCOMPARE(h.box->requests.size(), std::size_t{2});
        w.close();
    }

    // A screen reader sees each item with its name, as checkable and whether
    // it is checked, and can choose it by its action.
    void choicesThroughTheAccessibilityInterface() {
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QVERIFY(h.Show());
        // The accessible interfaces belong to Qt. They are used here and never deleted.
        QAccessibleInterface* menu =
            QAccessible::queryAccessibleInterface(Find<QMenu>(w, "mnuOptions"));
        QVERIFY(menu != nullptr);
        QStringList names;
        QAccessibleInterface* utf8 = nullptr;
        QAccessibleInterface* quotes = nullptr;
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface* item = menu->child(i);
            // Separators are children too and would fail the role check that follows.
            if (item->role() == QAccessible::Separator) {
                continue;
            }
            QCOMPARE(item->role(), QAccessible::MenuItem);
            QVERIFY(item->state().checkable);
            // The tick goes into the string, so the comparison below shows the state of each item
            // beside its name.
            names << item->text(QAccessible::Name) +
                         (item->state().checked ? QStringLiteral(" ✓") : QString());
            // The two items needed later are picked by what they say, not by their position in the
            // menu.
            if (item->text(QAccessible::Name).contains(QStringLiteral("UTF-8"))) {
                utf8 = item;
            } else if (item->text(QAccessible::Name).contains(QStringLiteral("引用符"))) {
                quotes = item;
            }
        }
        // The ampersand is gone from the names while the letter stays in its brackets: a reader
        // hears "(S)", not "(&S)".
        QCOMPARE(names, (QStringList{"文書を shift-jis で書く(S) ✓", "文書を windows-31j で書く(W)",
                                     "文書を UTF-8 で書く(U)", "引用符で囲んだ値を読む(Q)",
                                     "1行目の名前をXMLの名前にする(N)"}));
        QVERIFY(utf8 != nullptr && quotes != nullptr);
        // The menu is never opened in this test; the press action alone has to choose the item.
        utf8->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        quotes->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(utf8->state().checked);
        QVERIFY(quotes->state().checked);
        QTest::mouseClick(c.CBottun[2], Qt::LeftButton);
        QCOMPARE(h.jobs.size(), std::size_t{1});
        // Ticks alone would not prove the choice, so a conversion shows that it reached the job in
        // the same way as a choice made by key.
        QVERIFY(h.jobs.front().encoding == DocumentEncoding::Utf8);
        QVERIFY(h.jobs.front().quotes);
        w.close();
    }

    // Each menu command reaches its injected operation with the window; an
    // operation left unset does nothing.
    void menuCommands_data() {
        QTest::addColumn<QString>("action");
        // The index into `called` that the command has to fill.
        QTest::addColumn<int>("slot");
        QTest::newRow("exit") << "mnuFileExit" << 0;
        QTest::newRow("contents") << "mnuHelpContents" << 1;
        QTest::newRow("search") << "mnuHelpSearchForHelpOn" << 2;
        QTest::newRow("about") << "mnuHelpAbout" << 3;
    }
    void menuCommands() {
        QFETCH(QString, action);
        QFETCH(int, slot);
        // All null at first, so a slot still null afterwards means its operation was not called.
        std::array<frmMain*, 4> called{};
        MainServices services;
        services.messageBox = std::make_shared<RecordingMessageBox>();
        // Makes an operation that notes, in slot `i`, the window it was called with. It refers to
        // `called`, which is declared before the window and so outlives it.
        const auto record = [&called](int i) {
            return [&called, i](frmMain& w) { called[static_cast<std::size_t>(i)] = &w; };
        };
        services.fin = record(0);
        services.helpContents = record(1);
        services.helpSearch = record(2);
        services.about = record(3);
        frmMain w(std::move(services));
        // A plain `findChild`, so that a missing action is reported with its name by the check
        // below.
        auto* command = w.findChild<QAction*>(action);
        QVERIFY2(command != nullptr, qPrintable(action));
        // `trigger()` does nothing on a disabled action. Without this check, the window with no
        // operations would pass below for the wrong reason.
        QVERIFY(command->isEnabled());
        command->trigger();
        for (int i = 0; i < 4; ++i) {
            // All four slots are looked at: the one expected must hold this very window and the
            // other three must still be null, so a command wired to two operations fails as well.
            QCOMPARE(called[static_cast<std::size_t>(i)], i == slot ? &w : nullptr);
        }

        // A window with every service left unset, the message box included.
        frmMain bare(MainServices{});
        auto* bareCommand = bare.findChild<QAction*>(action);
        QVERIFY2(bareCommand != nullptr, qPrintable(action));
        QVERIFY(bareCommand->isEnabled());
        bareCommand->trigger();  // nothing happens, nothing breaks
    }

    // Opens the option panel and closes it again, with real clicks. The panel is revealed by
    // widening the window: while it is closed its frame lies wholly beyond the client's right-hand
    // edge, and only the width changes between the two states.
    void widthsAndPanelToggle() {
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QVERIFY(h.Show());
        // The outer height of the window as it came up. It is compared with itself after each
        // toggle, while the client's height has a fixed value of its own.
        const int height = w.height();
        QCOMPARE(w.client()->size(), QSize(TwipsToPixels(4152), TwipsToPixels(2748)));
        QVERIFY(InsideClient(w, c.Shape1[0]));
        QVERIFY(OutsideClient(w, c.Shape1[1]));

        QTest::mouseClick(c.Command1, Qt::LeftButton);
        QCOMPARE(FlagValue(w.extflag()), 1);
        QCOMPARE(c.Command1->text(), QStringLiteral("拡張機能を閉じる←"));
        // The client has its new size as soon as the click returns. The outer width is polled
        // below, since a resize of the window may be settled only by later events.
        QCOMPARE(w.client()->size(), QSize(TwipsToPixels(6780), TwipsToPixels(2748)));
        QTRY_COMPARE(w.width(), TwipsToPixels(6780));
        QCOMPARE(w.height(), height);
        // Still a fixed size after the change: both limits have to move with the width, or the
        // user could drag the window to the other one.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(InsideClient(w, c.Shape1[1]));
        // Hidden widgets are found too, so the place of the stylesheet field and its button is
        // checked although they aren't visible yet.
        for (QWidget* child : w.client()->findChildren<QWidget*>()) {
            QVERIFY2(InsideClient(w, child), qPrintable(child->objectName()));
        }

        QTest::mouseClick(c.Command1, Qt::LeftButton);
        // Closed again is 0, not the -1 of the start.
        QCOMPARE(FlagValue(w.extflag()), 0);
        QCOMPARE(c.Command1->text(), QStringLiteral("拡張機能を開く→"));
        QTRY_COMPARE(w.width(), TwipsToPixels(4152));
        QCOMPARE(w.height(), height);
        QVERIFY(OutsideClient(w, c.Shape1[1]));
        w.close();
    }

    // Bottom to top: panel rectangles, rounded rectangles, labels, controls.
    void stacking() {
        Harness h;
        int layer = 0;
        // Qt keeps a widget's children in stacking order, the lowest first, so a walk over the
        // list goes from bottom to top.
        for (const QObject* child : h.window->client()->children()) {
            const auto* shape = qobject_cast<const Shape*>(child);
            // 0 for a panel rectangle, 1 for any other shape, 2 for a label, 3 for everything
            // else.
            const int rank = shape != nullptr ? (shape->kind() == Shape::Kind::Rectangle ? 0 : 1)
                             : qobject_cast<const QLabel*>(child) != nullptr ? 2
                                                                             : 3;
            // The rank may stay or rise but not fall. 0, 1, 2, 3 passes; a label that comes after
            // a button gives 2 after 3 and fails with its name.
            QVERIFY2(rank >= layer, qPrintable(child->objectName()));
            layer = rank;
        }
        // The walk must have ended among the controls. An empty client area would leave 0 here
        // instead of passing unnoticed.
        QCOMPARE(layer, 3);
    }

    // The colours of the check boxes and the coloured buttons as drawn: read
    // back from the rendered window, one pixel of each control's background
    // (a corner of the check boxes beside their box, the face of the buttons
    // between the frame and the caption).
    void controlColours_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("CBOX_header") << QStringLiteral("CBOX_header") << QColor(0xC0, 0xFF, 0xFF);
        QTest::newRow("CBOX_xslt") << QStringLiteral("CBOX_xslt") << QColor(0xC0, 0xC0, 0xC0);
        QTest::newRow("CBottun(2)") << QStringLiteral("CBottun(2)") << QColor(0xC0, 0xC0, 0xFF);
        QTest::newRow("Command1") << QStringLiteral("Command1") << QColor(0xE0, 0xE0, 0xE0);
    }
    void controlColours() {
        QFETCH(QString, control);
        QFETCH(QColor, colour);
        Harness h;
        frmMain& w = *h.window;
        QVERIFY(h.Show());
        w.Command1_Click();  // the option panel open, its check boxes shown

        auto* widget = w.client()->findChild<QWidget*>(control);
        QVERIFY(widget != nullptr);
        // Grabs the whole client area rather than the control alone, so the pixel is what the user
        // sees there, with everything that lies above or below it.
        const QImage image = w.client()->grab().toImage();
        const QRect box = widget->geometry();
        const bool checkBox = qobject_cast<QCheckBox*>(widget) != nullptr;
        // For a check box of 100 by 24 this is (98, 22), near the lower right corner; for a button
        // of the same size it is (50, 3).
        const QPoint inside =
            checkBox ? QPoint(box.width() - 2, box.height() - 2) : QPoint(box.width() / 2, 3);
        // `inside` counts from the control's corner and the image from the client's, hence the
        // sum.
        const QColor painted = image.pixelColor(box.topLeft() + inside);
        QVERIFY2(painted == colour, qPrintable(QStringLiteral("%1 painted %2, not %3")
                                                   .arg(control, painted.name(), colour.name())));
        w.close();
    }

    // Where a control's background is fixed, so are the colours drawn on it:
    // under a light and under a dark desktop palette, the darkest pixel of
    // each caption stands at 4.5:1 or more against the control's own colour
    // (the pixel read as in controlColours), and so does each frame.
    void captionContrast_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("control");
        // A negative x counts from the right edge, so -3 in an image 120 wide is column 117.
        QTest::addColumn<QPoint>("background");  // inside the control
        QTest::addColumn<QRect>("ink");          // where to look for the caption or frame
        // The rectangles hold margins, not a size: left, top, right, bottom. {4, 4, -4, -4} in an
        // image of 80 by 30 covers columns 4 to 75 and rows 4 to 25. A last value of 1 stands for
        // the top row: {10, 0, -10, 1} in an image 200 wide starts at column 10 and is 200 - 10 -
        // 10 = 180 wide.
        const QList<std::tuple<const char*, QPoint, QRect>> rows{
            {"CBottun(2)", {6, 3}, {4, 4, -4, -4}},   // 変換する
            {"Command1", {6, 3}, {4, 4, -4, -4}},     // 拡張機能を開く→
            {"Kekka(0)", {-3, 3}, {2, 2, -2, -2}},    // 読み込むCSVデータ
            {"Kekka(2)", {-3, 3}, {2, 2, -2, -2}},    //  XSLTを指定する
            {"Kekka(0)", {-3, 3}, {0, 0, 0, 1}},      // the label's top frame
            {"Shape1(0)", {20, 3}, {10, 0, -10, 1}},  // the left panel's top frame
            {"Shape2(1)", {40, 3}, {20, 0, -20, 1}},  // the rounded rectangle's top
        };
        // Seven places under two palettes make fourteen rows.
        for (const bool dark : {false, true}) {
            for (const auto& [control, background, ink] : rows) {
                // The corner of the ink rectangle is part of the row's name because one control
                // can appear twice: Kekka(0) has a caption row at 2,2 and a frame row at 0,0.
                QTest::addRow("%s, %s at %d,%d", dark ? "dark" : "light", control, ink.x(), ink.y())
                    << dark << QString::fromLatin1(control) << background << ink;
            }
        }
    }
    void captionContrast() {
        QFETCH(bool, dark);
        QFETCH(QString, control);
        QFETCH(QPoint, background);
        QFETCH(QRect, ink);
        // The palette belongs to the application, not to the window, so it would carry over into
        // the tests that follow; it is kept here and put back at the end.
        const QPalette before = QApplication::palette();
        if (dark) {
            // As Adwaita:dark gives it through the GTK 3 theme.
            QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
            // The palette's constructor works out its colours from the two greys; the text roles
            // are then set by hand to a light grey, which would be hard to read on the controls'
            // own light backgrounds if it were used there.
            for (const QPalette::ColorRole role :
                 {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
                palette.setColor(role, QColor(0xF0, 0xF0, 0xF0));
            }
            palette.setColor(QPalette::Base, QColor(0x2D, 0x2D, 0x2D));
            QApplication::setPalette(palette);
        }
        {
            // The window is made after the palette is set, so it is built under it, and the
            // enclosing block destroys it before the old palette returns.
            Harness h;
            frmMain& w = *h.window;
            QVERIFY(h.Show());
            auto* widget = w.client()->findChild<QWidget*>(control);
            QVERIFY(widget != nullptr);
            // The control alone this time: siblings stacked over it, such as a label on a panel
            // rectangle, don't appear in its picture.
            const QImage image = widget->grab().toImage();
            const QPoint at(background.x() < 0 ? image.width() + background.x() : background.x(),
                            background.y());
            const QColor face = image.pixelColor(at);
            // A rectangle given by its margins inside the control; a height
            // of 1 looks at the top row alone.
            const QRect area =
                ink.height() == 1
                    ? QRect(ink.x(), 0, image.width() + ink.width() - ink.x(), 1)
                    : image.rect().adjusted(ink.x(), ink.y(), ink.width(), ink.height());
            // 1 is the contrast of a colour with itself, so an area with nothing drawn in it fails
            // with 1.00 rather than passing.
            double best = 1.0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    // Takes the strongest pixel, since smoothed edges of the letters are blends of
                    // ink and background and would pull an average down.
                    best = std::max(best, Contrast(image.pixelColor(x, y), face));
                }
            }
            QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("%1 on %2: best contrast %3:1")
                                                 .arg(control, face.name())
                                                 .arg(best, 0, 'f', 2)));
            w.close();
        }
        QApplication::setPalette(before);
    }

    // What a screen reader is told of each control: its role and its name.
    void accessibleNames_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        // The object name of the control also serves as the name of its row.
        const auto row = [](const char* control, QAccessible::Role role, const char* name) {
            QTest::newRow(control)
                << QString::fromLatin1(control) << role << QString::fromUtf8(name);
        };
        row("TBOX_csvpass", QAccessible::EditableText, "読み込むCSVデータ");
        row("TBOX_xmlpass", QAccessible::EditableText, "出力するXMLデータ");
        row("TBOX_roottag", QAccessible::EditableText, "ルートタグ名");
        row("TBOX_linetag", QAccessible::EditableText, "各行のタグ名");
        // The same name as the check box CBOX_xslt has; the role is what tells the two apart.
        row("TBOX_xslpass", QAccessible::EditableText, "XSLTを指定する");
        row("CBottun(0)", QAccessible::Button, "CSVファイルを選ぶ");
        row("CBottun(1)", QAccessible::Button, "XMLファイルを選ぶ");
        row("CBottun(2)", QAccessible::Button, "変換する");
        row("CBottun(3)", QAccessible::Button, "XSLファイルを選ぶ");
        // The name in the closed state. accessibleTree checks the one after opening.
        row("Command1", QAccessible::Button, "拡張機能を開く→");
        row("CBOX_header", QAccessible::CheckBox, "CSVファイルの１行目をヘッダ（タグ名）にする");
        row("CBOX_xslt", QAccessible::CheckBox, "XSLTを指定する");
    }
    void accessibleNames() {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        Harness h;
        // The names are there before the window is shown, so this test doesn't show it.
        auto* widget = h.window->client()->findChild<QWidget*>(control);
        QVERIFY(widget != nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), role);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        // The wording of the description is left open; it only has to exist.
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    }

    // The accessible tree of the window holds every control once and none of
    // the painted shapes; the panel button's name follows its caption.
    void accessibleTree() {
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QVERIFY(h.Show());
        // Walks the accessible tree level by level from the window and returns the object behind
        // each node. An object reached by two paths is listed twice, which is what the count below
        // looks for.
        const auto reachable = [&w] {
            QList<QObject*> objects;
            QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(&w)};
            while (!pending.isEmpty()) {
                QAccessibleInterface* node = pending.takeFirst();
                objects.append(node->object());
                for (int i = 0; i < node->childCount(); ++i) {
                    pending.append(node->child(i));
                }
            }
            return objects;
        };
        const QList<QObject*> objects = reachable();
        for (const QObject* object : objects) {
            // Shapes are decoration; one in the tree would be announced to the user as an object
            // with no use.
            QVERIFY2(qobject_cast<const Shape*>(object) == nullptr,
                     qPrintable(object->objectName()));
        }
        // Only direct children of the client are counted, so helper widgets inside a control are
        // left out. The count must be exactly 1: 0 is a control that a screen reader can't find, 2
        // is one it reads twice.
        for (QWidget* control : w.client()->findChildren<QWidget*>()) {
            if (qobject_cast<Shape*>(control) == nullptr && control->parent() == w.client()) {
                QCOMPARE(objects.count(control), 1);
            }
        }
        w.Command1_Click();
        QCOMPARE(QAccessible::queryAccessibleInterface(c.Command1)->text(QAccessible::Name),
                 QStringLiteral("拡張機能を閉じる←"));
        w.close();
    }

    // Shows the stylesheet field by mouse and hides it by keyboard, and checks that hiding it
    // keeps what was typed.
    void stylesheetToggle() {
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QVERIFY(h.Show());
        // The check box sits on the option panel, which has to be open before it can be clicked.
        w.Command1_Click();

        QTest::mouseClick(c.CBOX_xslt, Qt::LeftButton);
        QVERIFY(c.CBOX_xslt->isChecked());
        QVERIFY(c.TBOX_xslpass->isVisible());
        QVERIFY(c.CBottun[3]->isVisible());
        // Differs from the starting "*.xsl", so a field that was reset while hidden would show.
        c.TBOX_xslpass->setText(QStringLiteral("my.xsl"));

        c.CBOX_xslt->setFocus();
        QTest::keyClick(c.CBOX_xslt, Qt::Key_Space);
        QVERIFY(!c.CBOX_xslt->isChecked());
        QVERIFY(!c.TBOX_xslpass->isVisible());
        QVERIFY(!c.CBottun[3]->isVisible());
        QCOMPARE(c.TBOX_xslpass->text(), QStringLiteral("my.xsl"));

        w.close();
    }

    // The stylesheet field and its button are shown exactly while the box is
    // ticked, however the tick changed: by the mouse, by the keyboard, or by a
    // screen reader's actions, which tick the box without a click.
    void stylesheetFieldFollowsTheTick_data() {
        // The number picks the branch of the switch in the test.
        QTest::addColumn<int>("way");
        QTest::newRow("mouse click") << 0;
        QTest::newRow("space key") << 1;
        QTest::newRow("screen reader's toggle action") << 2;
        QTest::newRow("screen reader's press action") << 3;
    }
    void stylesheetFieldFollowsTheTick() {
        QFETCH(int, way);
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QVERIFY(h.Show());
        // The tick box is on the option panel, so that is opened first.
        QTest::mouseClick(c.Command1, Qt::LeftButton);
        QAccessibleActionInterface* actions =
            QAccessible::queryAccessibleInterface(c.CBOX_xslt)->actionInterface();
        QVERIFY(actions != nullptr);
        const auto change = [&] {
            switch (way) {
                case 0:
                    QTest::mouseClick(c.CBOX_xslt, Qt::LeftButton);
                    break;
                case 1:
                    QTest::keyClick(c.CBOX_xslt, Qt::Key_Space);
                    break;
                case 2:
                    actions->doAction(QAccessibleActionInterface::toggleAction());
                    break;
                default:
                    actions->doAction(QAccessibleActionInterface::pressAction());
                    break;
            }
        };
        // On, off and on again. The loop has to end ticked, because the checks after it close and
        // reopen the panel with the box ticked.
        for (const bool ticked : {true, false, true}) {
            change();
            // The tick is polled, since an accessible action may take effect only once events are
            // processed. The two checks after it don't wait: the field has to follow the tick at
            // once.
            QTRY_COMPARE(c.CBOX_xslt->isChecked(), ticked);
            QCOMPARE(c.TBOX_xslpass->isVisible(), ticked);
            QCOMPARE(c.CBottun[3]->isVisible(), ticked);
        }
        // Ticked with the panel closed, the field is out of sight with the
        // panel, and back with it.
        QTest::mouseClick(c.Command1, Qt::LeftButton);
        // The box is still ticked here, so the field's visibility depends on both the tick and the
        // open panel.
        QVERIFY(!c.TBOX_xslpass->isVisible());
        QTest::mouseClick(c.Command1, Qt::LeftButton);
        QVERIFY(c.TBOX_xslpass->isVisible());
        QVERIFY(c.CBottun[3]->isVisible());
        w.close();
    }

    // Tab walks the visible controls in their order and never a control out
    // of sight: with the option panel closed, none of the panel's.
    void tabOrder_data() {
        QTest::addColumn<WindowMaking>("panel");
        // 0 leaves the panel closed, 1 opens it, 2 opens and closes it again.
        QTest::addColumn<int>("panelClicks");
        QTest::addColumn<bool>("xsltTicked");
        QTest::addColumn<QStringList>("order");
        const QStringList left{"CBottun(0)", "CBottun(1)", "CBottun(2)", "TBOX_csvpass",
                               "TBOX_xmlpass"};
        // Each order ends with the first control once more: the walk must come round to its start,
        // which proves that no further stop follows the last one.
        const QStringList closed = left + QStringList{"Command1", "CBottun(0)"};
        const QStringList base = left + QStringList{"TBOX_roottag", "TBOX_linetag", "Command1",
                                                    "CBOX_header", "CBOX_xslt"};
        const QStringList hidden = base + QStringList{"CBottun(0)"};
        const QStringList shown = base + QStringList{"TBOX_xslpass", "CBottun(3)", "CBottun(0)"};
        QTest::newRow("panel closed") << WindowMaking::Whole << 0 << false << closed;
        QTest::newRow("panel closed, panel made after the first picture")
            << WindowMaking::AroundFirstPicture << 0 << false << closed;
        // Closing must take the panel's controls out of the walk again, not only push them out of
        // view.
        QTest::newRow("panel opened and closed again")
            << WindowMaking::Whole << 2 << false << closed;
        // The hardest case for closing: the stylesheet field was shown when the panel closed, and
        // must still be skipped.
        QTest::newRow("panel closed again with the stylesheet field ticked")
            << WindowMaking::Whole << 2 << true << closed;
        QTest::newRow("stylesheet field hidden") << WindowMaking::Whole << 1 << false << hidden;
        QTest::newRow("stylesheet field shown") << WindowMaking::Whole << 1 << true << shown;
        QTest::newRow("panel made after the first picture, stylesheet field hidden")
            << WindowMaking::AroundFirstPicture << 1 << false << hidden;
        QTest::newRow("panel made after the first picture, stylesheet field shown")
            << WindowMaking::AroundFirstPicture << 1 << true << shown;
    }
    void tabOrder() {
        QFETCH(WindowMaking, panel);
        QFETCH(int, panelClicks);
        QFETCH(bool, xsltTicked);
        QFETCH(QStringList, order);
        Harness h(panel);
        frmMain& w = *h.window;
        if (panel == WindowMaking::AroundFirstPicture) {
            // This making builds the option panel only once the window has been drawn, so the test
            // waits for it; looking the controls up earlier would not find them.
            QVERIFY(h.Show());
            QTRY_VERIFY(w.panelMade());
        }
        const Controls c(w);
        if (panelClicks > 0) {
            w.Command1_Click();
        }
        // Stands between the two toggles because the tick box is on the panel: with two panel
        // clicks the order is open, tick, close.
        if (xsltTicked) {
            QTest::mouseClick(c.CBOX_xslt, Qt::LeftButton);
        }
        if (panelClicks > 1) {
            w.Command1_Click();
        }
        // A window made whole is shown here for the first time; the other kind is on the screen
        // already.
        w.show();
        // Only the active window has the keyboard, and `QApplication::focusWidget()` is null while
        // none of the application's windows is active.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        c.CBottun[0]->setFocus();
        QStringList seen{QApplication::focusWidget()->objectName()};
        // One Tab less than there are names, as the first name is where the walk starts. The
        // closed order has seven names and takes six Tabs.
        for (qsizetype i = 1; i < order.size(); ++i) {
            // Each Tab goes to whatever has the focus now, as from a keyboard, so a wrong stop
            // shows up in the list at its own place.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, order);
        w.close();
    }

    // Made after the window's first picture, the option panel is what a
    // window made whole has: once the window has been drawn, the client area
    // holds the same controls in the same stacking order, at the same places,
    // in the same faces and margins, with the same names and visibility, and
    // draws the same picture when the panel is opened.
    void panelAfterFirstPicture() {
        // Serves only as the model and is never shown, which decides how the two windows can be
        // compared further down.
        Harness whole;
        Harness later(WindowMaking::AroundFirstPicture);
        frmMain& w = *later.window;
        // Makes sure the panel really is late here; if it were built with the window, the
        // comparison would prove nothing.
        QVERIFY(!w.panelMade());
        QCOMPARE(w.findChild<QWidget*>(QStringLiteral("TBOX_roottag")), nullptr);
        QVERIFY(later.Show());
        QTRY_VERIFY(w.panelMade());
        const QObjectList expected = whole.window->client()->children();
        const QObjectList seen = w.client()->children();
        // Must come before the loop, which uses one index for both lists.
        QCOMPARE(seen.size(), expected.size());
        for (qsizetype i = 0; i < seen.size(); ++i) {
            // Both lists are in stacking order, so comparing them entry by entry checks the order
            // as well as the controls.
            const auto* a = qobject_cast<const QWidget*>(expected[i]);
            const auto* b = qobject_cast<const QWidget*>(seen[i]);
            QVERIFY(a != nullptr && b != nullptr);
            // A named variable, so the bytes that the messages below point to stay alive through
            // the loop body.
            const QByteArray name = a->objectName().toUtf8();
            QVERIFY2(b->objectName() == a->objectName(), name.constData());
            QVERIFY2(b->geometry() == a->geometry(), name.constData());
            QVERIFY2(b->font() == a->font(), name.constData());
            QVERIFY2(b->contentsMargins() == a->contentsMargins(), name.constData());
            QVERIFY2(b->accessibleName() == a->accessibleName(), name.constData());
            QVERIFY2(b->accessibleDescription() == a->accessibleDescription(), name.constData());
            // `isVisibleTo()` tells whether a child would be seen if the client were shown.
            // `isVisible()` would be false for everything in the model, whose window is never
            // shown.
            QVERIFY2(b->isVisibleTo(w.client()) == a->isVisibleTo(whole.window->client()),
                     name.constData());
        }
        // And the opened panel looks the same, pixel for pixel.
        whole.window->Command1_Click();
        w.Command1_Click();
        // `grab()` also renders a widget that was never shown, so the model needs no Show() for
        // its picture.
        QCOMPARE(w.client()->grab().toImage(), whole.window->client()->grab().toImage());
        w.close();
    }

    // Before the first picture, a handler that needs the option panel makes
    // it first.
    void panelMadeByItsHandlers_data() {
        QTest::addColumn<int>("handler");
        // 0 and 1 have handlers of their own; 2 and 3 are passed on as the index for
        // `CBottun_Click`.
        QTest::newRow("panel button") << 0;
        QTest::newRow("stylesheet tick box") << 1;
        QTest::newRow("convert button") << 2;
        QTest::newRow("stylesheet chooser") << 3;
    }
    void panelMadeByItsHandlers() {
        QFETCH(int, handler);
        // The window isn't shown in this test, so there is no first picture and only the handler
        // can have made the panel.
        Harness h(WindowMaking::AroundFirstPicture);
        frmMain& w = *h.window;
        QVERIFY(!w.panelMade());
        switch (handler) {
            case 0:
                w.Command1_Click();
                break;
            case 1:
                w.CBOX_xslt_Click();
                break;
            default:
                w.CBottun_Click(handler);
                break;
        }
        QVERIFY(w.panelMade());
        // Only possible now: the lookup needs the panel's controls.
        const Controls c(w);
        QCOMPARE(c.TBOX_roottag->text(), QStringLiteral("root"));
        // The box is unticked: its field stays hidden.
        QVERIFY(!c.TBOX_xslpass->isVisibleTo(w.client()));
        // The convert button needs the panel for its tag fields. The job must carry their starting
        // values, not empty strings.
        if (handler == 2) {
            QCOMPARE(h.jobs.size(), std::size_t{1});
            QCOMPARE(h.jobs.front().roottag, std::string("root"));
            QCOMPARE(h.jobs.front().linetag, std::string("line"));
        }
    }

    void jobAtClick_data() {
        QTest::addColumn<bool>("edit");
        QTest::newRow("values at start") << false;
        QTest::newRow("typed values, panel closed again") << true;
    }
    // Checks that a job takes its values from the controls as they stand at the click, whether
    // untouched or edited, with the panel closed in both cases.
    void jobAtClick() {
        QFETCH(bool, edit);
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QVERIFY(h.Show());
        if (edit) {
            // The space in front here and the one at the end of the next path must both reach the
            // job: the window passes on what was typed without trimming it.
            TypeText(c.TBOX_csvpass, QStringLiteral(" 入力.csv"));
            TypeText(c.TBOX_xmlpass, QStringLiteral("out.xml "));
            QTest::mouseClick(c.Command1, Qt::LeftButton);
            // Typing adds to what is there, so "root" has to go first.
            c.TBOX_roottag->clear();
            // A tag name of two spaces is passed on as it stands; the window doesn't judge it or
            // fall back to "root".
            TypeText(c.TBOX_roottag, QStringLiteral("  "));
            // The box starts ticked, so one click turns the header off.
            QTest::mouseClick(c.CBOX_header, Qt::LeftButton);
            QTest::mouseClick(c.CBOX_xslt, Qt::LeftButton);
            QTest::mouseClick(c.CBOX_xslt, Qt::LeftButton);  // hidden again, unticked
            QTest::mouseClick(c.CBOX_xslt, Qt::LeftButton);  // ticked, shown
            c.TBOX_xslpass->clear();
            TypeText(c.TBOX_xslpass, QStringLiteral("s.xsl"));
            QTest::mouseClick(c.CBOX_xslt, Qt::LeftButton);  // unticked
            QTest::mouseClick(c.CBOX_xslt, Qt::LeftButton);  // ticked
            // The panel is closed before converting: its values count although its controls are
            // out of sight.
            QTest::mouseClick(c.Command1, Qt::LeftButton);
        }
        QTest::mouseClick(c.CBottun[2], Qt::LeftButton);

        QCOMPARE(h.jobs.size(), std::size_t{1});
        const ConvertJob& job = h.jobs.front();
        QCOMPARE(job.csvpass, std::string(edit ? " 入力.csv" : ""));
        QCOMPARE(job.xmlpass, std::string(edit ? "out.xml " : ""));
        QCOMPARE(job.roottag, std::string(edit ? "  " : "root"));
        QCOMPARE(job.linetag, std::string("line"));
        // The field's text goes into the job even when no stylesheet is wanted: with the starting
        // values it is "*.xsl" while `xslt` is false.
        QCOMPARE(job.xslpass, std::string(edit ? "s.xsl" : "*.xsl"));
        // Five clicks on the box in the edited case leave it ticked.
        QCOMPARE(job.xslt, edit);
        QCOMPARE(job.header, !edit);

        // The run's one report: its text, "Tavren", OK, no icon, over the window.
        QCOMPARE(h.box->requests.size(), std::size_t{1});
        const MsgRequest& shown = h.box->requests.front();
        QCOMPARE(shown.text, QStringLiteral("報告"));
        QCOMPARE(shown.title, QStringLiteral("Tavren"));
        QCOMPARE(shown.buttons, MsgButtons::Ok);
        QCOMPARE(shown.icon, MsgIcon::None);
        QCOMPARE(shown.owner, &w);
        w.close();
    }

    // Typing updates the variable at every key, Japanese text included.
    void mirrorRule() {
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QVERIFY(h.Show());
        // Mixes plain and Japanese characters, so that both kinds go through the same check.
        const QString typed = QStringLiteral("/データ/a.csv");
        for (qsizetype i = 0; i < typed.size(); ++i) {
            // After each key the variable must hold everything typed so far: with `i` at 2 that is
            // the first three characters, "/デー".
            TypeText(c.TBOX_csvpass, typed.mid(i, 1));
            QCOMPARE(w.csvpass(), std::optional<QString>(typed.left(i + 1)));
        }
        // Deleting has to reach the variable as well, not only inserting.
        QTest::keyClick(c.TBOX_csvpass, Qt::Key_Backspace);
        QCOMPARE(w.csvpass(), std::optional<QString>(QStringLiteral("/データ/a.cs")));
        // No length limit of the field's own: a long pasted path stays whole.
        const QString longPath = QStringLiteral("/d").repeated(20000);
        c.TBOX_xmlpass->setText(longPath);
        QCOMPARE(c.TBOX_xmlpass->text(), longPath);
        QCOMPARE(w.xmlpass(), std::optional<QString>(longPath));
        // A text set from code updates the variable just as typing does.
        c.TBOX_xslpass->setText(QStringLiteral("x.xsl"));
        QCOMPARE(w.xslpass(), std::optional<QString>(QStringLiteral("x.xsl")));
        w.close();
    }

    // The browse buttons run their choosers on the window's fields.
    void choosersThroughButtons() {
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QVERIFY(h.Show());
        // The answer is laid ready before the click, since the click runs the chooser from start
        // to finish.
        h.dialog->Confirm(QStringLiteral("/w/list.csv"));
        QTest::mouseClick(c.CBottun[0], Qt::LeftButton);
        QCOMPARE(c.TBOX_csvpass->text(), QStringLiteral("/w/list.csv"));
        // Choosing the CSV file also fills in the XML path: same folder and name, with the ending
        // changed.
        QCOMPARE(c.TBOX_xmlpass->text(), QStringLiteral("/w/list.xml"));
        QCOMPARE(w.csvpass(), std::optional<QString>(QStringLiteral("/w/list.csv")));
        QCOMPARE(w.xmlpass(), std::optional<QString>(QStringLiteral("/w/list.xml")));

        // One cancel for each of the two choosers. Neither may clear its own field, nor may the
        // CSV chooser touch the XML path on the way.
        h.dialog->Cancel();
        QTest::mouseClick(c.CBottun[1], Qt::LeftButton);
        h.dialog->Cancel();
        QTest::mouseClick(c.CBottun[0], Qt::LeftButton);
        QCOMPARE(c.TBOX_csvpass->text(), QStringLiteral("/w/list.csv"));
        QCOMPARE(c.TBOX_xmlpass->text(), QStringLiteral("/w/list.xml"));
        QCOMPARE(w.xmlpass(), std::optional<QString>(QStringLiteral("/w/list.xml")));

        // The stylesheet chooser, once its button is shown.
        QTest::mouseClick(c.Command1, Qt::LeftButton);
        h.dialog->Confirm(QStringLiteral("/s/style.xsl"));
        QTest::mouseClick(c.CBOX_xslt, Qt::LeftButton);
        QTest::mouseClick(c.CBottun[3], Qt::LeftButton);
        QCOMPARE(c.TBOX_xslpass->text(), QStringLiteral("/s/style.xsl"));
        QCOMPARE(w.xslpass(), std::optional<QString>(QStringLiteral("/s/style.xsl")));
        w.close();
    }

    // The real file dialog is made when a chooser first needs it, not with the
    // window, and then serves every chooser.
    void realDialogMadeAtFirstChooser() {
        MainServices services;
        services.messageBox = std::make_shared<RecordingMessageBox>();
        services.commonDialog = RealDialog;
        frmMain w(std::move(services));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.findChildren<QFileDialog*>().isEmpty());

        // These become null by themselves if the dialog is deleted, so a dialog thrown away after
        // the first chooser can't pass for the one used later.
        QPointer<QFileDialog> first;
        QPointer<QFileDialog> second;
        // Set up before the chooser is called: the call doesn't return until the modal dialog is
        // closed, so the answer has to come from inside it.
        WhenModal(&w, [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog != nullptr);
            first = dialog;
            dialog->reject();
        });
        w.CBottun_Click(1);
        // Proves that the answer above really ran; otherwise the later comparison could be between
        // two null pointers.
        QVERIFY(first != nullptr);
        WhenModal(&w, [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog != nullptr);
            second = dialog;
            dialog->reject();
        });
        w.CBottun_Click(0);
        QCOMPARE(second.data(), first.data());
        // Counts as well: a second dialog made beside the first would not show in the comparison
        // of pointers.
        QCOMPARE(w.findChildren<QFileDialog*>().size(), 1);
        w.close();
    }

    // The real dialog: every showing starts at the path confirmed last, by
    // whichever chooser; a cancel keeps it and changes nothing.
    void realDialogRemembersLastPath() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString csv = QDir(dir.path()).filePath(QStringLiteral("list.csv"));
        // Before anything has been confirmed, the dialog is expected to start in the current
        // folder.
        const QString startFolder = QDir::current().absolutePath();
        // An empty file is enough: the path typed into the dialog below has to name a file that
        // exists.
        QFile chosenFile(csv);
        QVERIFY(chosenFile.open(QIODevice::WriteOnly));
        chosenFile.close();

        MainServices services;
        services.messageBox = std::make_shared<RecordingMessageBox>();
        services.commonDialog = RealDialog;
        frmMain w(std::move(services));
        const Controls c(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QString title;
        QString folder;
        QStringList offered;
        // Prepares one reply to the next dialog and notes what the dialog showed before replying.
        // It must be called before the chooser, once for each showing. `confirmWith` and `path`
        // are captured by value because the inner function runs after this one has returned.
        const auto answer = [&](bool confirmWith, const QString& path) {
            WhenModal(&w, [&, confirmWith, path](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog != nullptr);
                // Read before the reply, so these are the dialog's opening state and not the
                // result of the answer.
                title = dialog->windowTitle();
                folder = dialog->directory().absolutePath();
                offered = dialog->selectedFiles();
                if (confirmWith) {
                    // As the user types it into the name field.
                    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    QVERIFY(name != nullptr);
                    name->setText(path);
                    // `accept()` is protected in QFileDialog but public in QDialog. The call is
                    // virtual, so the cast only gets past the access check and the file dialog's
                    // own version still runs.
                    static_cast<QDialog*>(dialog)->accept();
                } else {
                    dialog->reject();
                }
            });
        };

        answer(true, csv);
        w.CBottun_Click(0);
        QCOMPARE(title, QStringLiteral("開く"));
        QCOMPARE(folder, startFolder);
        QCOMPARE(c.TBOX_csvpass->text(), csv);
        QCOMPARE(c.TBOX_xmlpass->text(), QDir(dir.path()).filePath(QStringLiteral("list.xml")));

        answer(false, {});
        w.CBottun_Click(1);
        // Another chooser with another title, yet it starts at the CSV path confirmed through the
        // first one.
        QCOMPARE(title, QStringLiteral("結果保存"));
        QCOMPARE(folder, dir.path());
        QCOMPARE(offered, QStringList{csv});
        QCOMPARE(c.TBOX_xmlpass->text(), QDir(dir.path()).filePath(QStringLiteral("list.xml")));

        answer(false, {});
        // The cancel in between must not have moved the starting place, so the same folder and
        // file are offered a third time.
        w.CBottun_Click(0);
        QCOMPARE(folder, dir.path());
        QCOMPARE(offered, QStringList{csv});
        QCOMPARE(c.TBOX_csvpass->text(), csv);
        w.close();
    }

    void drops_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        // Not all CSV files: a list of files, of which the first is the path
        // (several CSV files at once are a batch for the window).
        const QStringList files{"file:///tmp/a%20b.csv", "file:///tmp/c.txt"};
        // The "%20" has to come out as a space, and the second file is ignored.
        QTest::newRow("files onto a path field")
            << "TBOX_csvpass" << files << QString() << "/tmp/a b.csv";
        // With both forms present the file must win; the text form would leave the raw URL in the
        // field.
        QTest::newRow("files with their text form")
            << "TBOX_xmlpass" << files << "file:///tmp/a%20b.csv"
            << "/tmp/a b.csv";
        QTest::newRow("file onto the stylesheet field")
            << "TBOX_xslpass" << QStringList{"file:///s/st.xsl"} << QString() << "/s/st.xsl";
        QTest::newRow("text onto a path field")
            << "TBOX_csvpass" << QStringList{} << "/typed/elsewhere.csv"
            << "/typed/elsewhere.csv";
        QTest::newRow("text onto a tag field") << "TBOX_linetag" << QStringList{} << "行"
                                               << "行";
        // Not a local file, so there is no path to take and the text form is used as it is.
        QTest::newRow("remote URL as text")
            << "TBOX_csvpass" << QStringList{"https://x/y.csv"} << "https://x/y.csv"
            << "https://x/y.csv";
    }
    void drops() {
        QFETCH(QString, field);
        QFETCH(QStringList, urls);
        QFETCH(QString, text);
        QFETCH(QString, after);
        Harness h;
        frmMain& w = *h.window;
        QVERIFY(h.Show());
        auto* box = w.findChild<DropLineEdit*>(field);
        QVERIFY(box != nullptr);
        // The stylesheet field starts hidden, and this shows it without going through the tick
        // box.
        box->setVisible(true);
        // Removes starting values such as "line", so the result is the dropped text alone.
        box->clear();

        QMimeData mime;
        QList<QUrl> list;
        for (const QString& url : urls) {
            list << QUrl(url);
        }
        // A drop of text only carries no list of URLs at all, which is different from carrying an
        // empty one.
        if (!list.isEmpty()) {
            mime.setUrls(list);
        }
        // Likewise a null string in the table means that the drop has no text form.
        if (!text.isNull()) {
            mime.setText(text);
        }
        QVERIFY(DragAndDrop(box, mime).entered);
        QCOMPARE(box->text(), after);
        // A drop has to update the window's variable in the same way as typing does.
        if (field == QStringLiteral("TBOX_csvpass")) {
            QCOMPARE(w.csvpass(), std::optional<QString>(after));
        }
        w.close();
    }

    // A click into a text field gives it the keyboard focus.
    void clickGivesTheFieldTheFocus_data() {
        QTest::addColumn<QString>("field");
        for (const char* field :
             {"TBOX_csvpass", "TBOX_xmlpass", "TBOX_roottag", "TBOX_linetag", "TBOX_xslpass"}) {
            QTest::newRow(field) << QString::fromLatin1(field);
        }
    }
    void clickGivesTheFieldTheFocus() {
        QFETCH(QString, field);
        Harness h;
        frmMain& w = *h.window;
        const Controls c(w);
        QVERIFY(h.Show());
        // Three of the five fields are on the option panel, so it is opened for every row.
        QTest::mouseClick(c.Command1, Qt::LeftButton);
        QTest::mouseClick(c.CBOX_xslt, Qt::LeftButton);  // the stylesheet field shown
        auto* box = Find<DropLineEdit>(w, field.toLatin1().constData());
        QVERIFY(box->isVisible());
        // If the field had the focus already, the click would prove nothing.
        QVERIFY(w.focusWidget() != box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
        QCOMPARE(w.focusWidget(), box);
        w.close();
    }

    // After a modal box, the owner's window is asked to take the keyboard
    // again, but only while it is shown and not minimized. (A hidden window
    // asked to be activated stays inactive on this platform whatever the
    // code does, so it has no row here.)
    void activateAfterModal_data() {
        QTest::addColumn<int>("state");  // 0 shown, 2 minimized
        QTest::newRow("shown") << 0;
        QTest::newRow("minimized") << 2;
    }
    void activateAfterModal() {
        QFETCH(int, state);
        // Two plain widgets stand in for the owner and for a window that has taken the keyboard in
        // the meantime.
        QWidget owner;
        owner.setWindowTitle(QStringLiteral("owner"));
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        if (state == 2) {
            owner.showMinimized();
            QTRY_VERIFY(owner.isMinimized());
        }
        // Shown and activated after the owner, so that the owner is certainly not active when the
        // call is made.
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QApplication::setActiveWindow(&other);
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        ActivateAfterModal(&owner);
        // The shown owner must become active, which can be waited for. For the minimized one
        // nothing may happen, so the only way is to allow some time and then look.
        if (state == 0) {
            QTRY_COMPARE(QApplication::activeWindow(), &owner);
        } else {
            QTest::qWait(50);  // time for an activation wrongly asked for to arrive
            QCOMPARE(QApplication::activeWindow(), &other);
        }
        owner.close();
        other.close();
    }

    // Type both paths, press 変換する, read the message and the document.
    void convertsEndToEnd() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString csv = QDir(dir.path()).filePath(QStringLiteral("in.csv"));
        const QString xml = QDir(dir.path()).filePath(QStringLiteral("out.xml"));
        QFile input(csv);
        // Two rows, so the document has one line element; its names come from the first row
        // because the header box is ticked from the start.
        QVERIFY(input.open(QIODevice::WriteOnly));
        // "名前,市\r\n太郎,東京\r\n" in Shift-JIS.
        input.write(QByteArray::fromHex("96bc914f2c8e730d0a91be98592c938c8b9e0d0a"));
        // Closing writes the buffered bytes out, so the conversion reads the complete file.
        input.close();

        auto box = std::make_shared<RecordingMessageBox>();
        MainServices services;
        services.messageBox = box;
        services.convert = ConvertZuXML;
        frmMain w(std::move(services));
        const Controls c(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TypeText(c.TBOX_csvpass, csv);
        TypeText(c.TBOX_xmlpass, xml);
        QTest::mouseClick(c.CBottun[2], Qt::LeftButton);

        QCOMPARE(box->requests.size(), std::size_t{1});
        QCOMPARE(box->requests.front().text, QStringLiteral("変換が完了しました。"));
        QCOMPARE(box->requests.front().title, QStringLiteral("Tavren"));
        QFile output(xml);
        QVERIFY(output.open(QIODevice::ReadOnly));
        // Compared byte for byte with the file: the encoding, the spaces in front of the tags and
        // the line ends all count. The first CSV row supplies the tag names and the second the
        // values between them.
        const QByteArray expected =
            QByteArray(
                "<?xml version= \"1.0\" encoding=\"shift-jis\" standalone=\"no\"?>\r\n"
                "\r\n<root>\r\n\r\n<line>\r\n     <") +
            QByteArray::fromHex("96bc914f") + ">" + QByteArray::fromHex("91be9859") + "</" +
            QByteArray::fromHex("96bc914f") + ">\r\n     <" + QByteArray::fromHex("8e73") + ">" +
            QByteArray::fromHex("938c8b9e") + "</" + QByteArray::fromHex("8e73") +
            ">\r\n</line>\r\n\r\n</root>\r\n";
        QCOMPARE(output.readAll(), expected);
        w.close();
    }
};

// Supplies the program's `main`. The include after it is needed because the Q_OBJECT class is
// defined in this source file and not in a header.
TAVREN_QTEST_MAIN(FrmMainTest)
#include "frmmain_test.moc"
