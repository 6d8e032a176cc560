// SPDX-License-Identifier: MIT
// Every caption of the main window and of the About dialog fits its control in
// the Japanese face that is installed. Each caption is drawn as its control
// draws it, unclipped, and the painted pixels must lie inside the control's
// text area (inside the border of a framed label, inside a button's frame).
// A label's caption is first drawn where the check takes it to be, over the
// label painted without it, and that must be the very picture the label
// paints: the check measures the text where it is really drawn.
//
// The ink of a caption is measured with TextInk, which must match the pixels
// a painter really paints (inkIsWhatIsPainted). The fitting must keep the
// largest size that fits, in tenths of a point, never below 6 pt, in the
// control's own face, and a top-aligned caption keeps its top.
//
// A bold caption stays bold at every scale: drawn by its control at a device
// pixel ratio of 1.5 or 2, it paints as much more ink than the same caption
// in regular as it does at 1 (faces without a bold cut are emboldened by Qt).
//
// ctest runs this program once per Japanese font of a Debian desktop, with
// fontconfig restricted to that font alone; TAVREN_ONLY_FONT then names the
// family prefix that must be all there is.
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "tests/support/qtestmain.h"
#include "tests/support/recordingmessagebox.h"
#include "tests/support/servicefakes.h"
#include "ui/fittext.h"
#include "ui/frmabout.h"
#include "ui/frmmain.h"
#include "ui/frmmainlayout.h"
#include "ui/japanesefont.h"
#include "ui/mainlogic.h"

using namespace tavren;

namespace {

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The flags a label draws its text with, as QLabel passes them to its
// style: its alignment, and wrapping where it wraps.
int LabelFlags(const QLabel* label) {
    const int flags = static_cast<int>(label->alignment());
    return label->wordWrap() ? flags | Qt::TextWordWrap : flags;
}

// The picture the label paints, at its own size.
QImage Painted(QLabel* label) {
    return label->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A label's text inside the label, within its border.
void CheckLabel(QLabel* label) {
    const QString text = label->text();
    if (text.isEmpty()) {
        return;  // a picture
    }
    const QRect area = LabelTextArea(label, label->font());
    const int flags = LabelFlags(label);
    const QImage painted = Painted(label);
    label->setText(QString());
    QImage drawn = Painted(label);
    label->setText(text);
    {
        QPainter painter(&drawn);
        painter.setFont(label->font());
        painter.setPen(label->palette().color(label->foregroundRole()));
        painter.drawText(area, flags, text);
    }
    QVERIFY2(drawn == painted,
             qPrintable(QStringLiteral("%1 \"%2\" is not painted where drawn into %3")
                            .arg(label->objectName(), text, Describe(area))));
    const QRect bounds = label->contentsRect().marginsAdded(label->contentsMargins());
    const QRect ink = TextInk(label->font(), text, area, flags);
    QVERIFY2(!ink.isNull(), qPrintable(label->objectName()));
    QVERIFY2(bounds.contains(ink),
             qPrintable(QStringLiteral("%1 \"%2\" in %3 pt %4: ink %5 outside %6")
                            .arg(label->objectName(), text)
                            .arg(label->font().pointSizeF())
                            .arg(label->font().family(), Describe(ink), Describe(bounds))));
}

// A label's caption is not covered by a control stacked above it, nor
// touches one: a pixel of space is left between its ink and the control.
void CheckUncovered(QLabel* label) {
    QWidget* parent = label->parentWidget();
    const int flags = LabelFlags(label);
    const QRect ink =
        TextInk(label->font(), label->text(), LabelTextArea(label, label->font()), flags)
            .translated(label->pos());
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(label) + 1; i < siblings.size(); ++i) {
        auto* control = qobject_cast<QWidget*>(siblings[i]);
        if (control == nullptr || !control->isVisibleTo(parent) ||
            qobject_cast<QLabel*>(control) != nullptr) {
            continue;
        }
        const QRect near = control->geometry().adjusted(-1, -1, 1, 1);
        QVERIFY2(!near.intersects(ink),
                 qPrintable(QStringLiteral("%1 \"%2\" in %3 pt %4: ink %5 meets %6 at %7")
                                .arg(label->objectName(), label->text())
                                .arg(label->font().pointSizeF())
                                .arg(label->font().family(), Describe(ink), control->objectName(),
                                     Describe(control->geometry()))));
    }
}

// Where a push button draws its caption, as its style gives it, and the face
// inside its two-pixel frame that the caption must stay within.
struct ButtonRects {
    QRect area;
    QRect face;
};
ButtonRects CaptionRects(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    return {button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button),
            button->rect().adjusted(2, 2, -2, -2)};
}

// A button's caption inside the face within its two-pixel frame.
void CheckButton(const QPushButton* button, const QString& caption) {
    const auto [area, face] = CaptionRects(button);
    const QRect ink =
        TextInk(button->font(), caption, area, Qt::AlignCenter | Qt::TextShowMnemonic);
    QVERIFY2(!ink.isNull(), qPrintable(button->objectName()));
    QVERIFY2(face.contains(ink),
             qPrintable(QStringLiteral("%1 \"%2\" in %3 pt %4: ink %5 outside %6")
                            .arg(button->objectName(), caption)
                            .arg(button->font().pointSizeF())
                            .arg(button->font().family(), Describe(ink), Describe(face))));
}

// The size a main-window caption was given before fitting: the tables'
// bold sizes, else the window's 9 pt face (the wrapping label's too).
double GivenSize(const QWidget* control) {
    for (const layout::LabelLayout& row : layout::kKekka) {
        if (control->objectName() == QStringLiteral("Kekka(%1)").arg(row.index)) {
            return row.wraps ? 9.0 : layout::kLabelPointSize;
        }
    }
    for (const layout::ButtonLayout& row : layout::kButtons) {
        const QString name =
            row.index == layout::kNoIndex
                ? QString::fromLatin1(row.name)
                : QStringLiteral("%1(%2)").arg(QLatin1String(row.name)).arg(row.index);
        if (control->objectName() == name) {
            return row.boldPointSize > 0 ? row.boldPointSize : 9.0;
        }
    }
    return 0;
}

// Whether `text` in `font` at `tenths` of a point fits `bounds` when drawn
// into `area` (which may depend on the font).
template <typename Area>
bool FitsAt(QFont font, int tenths, const QString& text, const Area& area, int flags,
            const QRect& bounds) {
    font.setPointSizeF(tenths / 10.0);
    return bounds.contains(TextInk(font, text, area(font), flags));
}

// A fitted caption is in its control's face and weight, at its given size or
// smaller but not below 6 pt; smaller only when the given size does not fit,
// and then a tenth of a point more would not fit either.
template <typename Area>
void CheckLargestFit(const QWidget* control, const QString& text, const Area& area, int flags,
                     const QRect& bounds) {
    const QFont font = control->font();
    const double given = GivenSize(control);
    QVERIFY2(given > 0, qPrintable(control->objectName()));
    QCOMPARE(font.family(), JapaneseFontFamily());
    const int tenths = qRound(font.pointSizeF() * 10.0);
    const QString what = QStringLiteral("%1 \"%2\" at %3 pt, given %4 pt")
                             .arg(control->objectName(), text)
                             .arg(font.pointSizeF())
                             .arg(given);
    QVERIFY2(tenths >= 60 && tenths <= qRound(given * 10.0), qPrintable(what));
    if (tenths < qRound(given * 10.0)) {
        QVERIFY2(!FitsAt(font, tenths + 1, text, area, flags, bounds),
                 qPrintable(what + QStringLiteral(": a tenth of a point more fits")));
    }
}

// The ink of a control's caption when the control paints itself at a device
// pixel ratio of `scale`: how far its pixels lie from those it paints without
// its text, summed over the channels.
double CaptionInk(QWidget* control, qreal scale) {
    const auto render = [control, scale] {
        QImage image((QSizeF(control->size()) * scale).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        control->render(&image);
        return image;
    };
    const QString text = control->property("text").toString();
    const QImage with = render();
    control->setProperty("text", QString());
    const QImage without = render();
    control->setProperty("text", text);
    double ink = 0;
    for (int y = 0; y < with.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
        for (int x = 0; x < with.width(); ++x) {
            ink += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) +
                   std::abs(qBlue(a[x]) - qBlue(b[x]));
        }
    }
    return ink / 255.0;
}

// How many times the ink of `control`'s bold caption is that of the same
// caption in regular, painted at `scale`.
double BoldToRegular(QWidget* control, qreal scale) {
    const QFont bold = control->font();
    const double boldInk = CaptionInk(control, scale);
    QFont regular = bold;
    regular.setBold(false);
    control->setFont(regular);
    const double regularInk = CaptionInk(control, scale);
    control->setFont(bold);
    return regularInk > 0 ? boldInk / regularInk : 0;
}

// What each watched control looks like when it first paints itself.
class FirstPaint final : public QObject {
  public:
    struct Look {
        QFont font;
        QMargins margins;
        const QStyle* style;
    };
    void Watch(QWidget* control) { control->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const auto* control = static_cast<const QWidget*>(watched);
            looks.try_emplace(control,
                              Look{control->font(), control->contentsMargins(), control->style()});
        }
        return false;
    }
    std::map<const QWidget*, Look> looks;
};

}  // namespace

class CaptionFitTest : public QObject {
    Q_OBJECT
  private slots:
    // Under a restricted fontconfig, the named font is the only Japanese one,
    // and the windows use it.
    void onlyTheNamedFont() {
        const QString only = qEnvironmentVariable("TAVREN_ONLY_FONT");
        if (only.isEmpty()) {
            QSKIP("TAVREN_ONLY_FONT not set: running with the fonts the system has");
        }
        const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
        QVERIFY2(!japanese.isEmpty(), "no Japanese font at all: is its package installed?");
        for (const QString& family : japanese) {
            QVERIFY2(family.startsWith(only), qPrintable(family));
        }
        QVERIFY2(JapaneseFontFamily().startsWith(only), qPrintable(JapaneseFontFamily()));
    }

    // TextInk is the box of the pixels a painter really paints: drawn into a
    // picture with room around it, the differing pixels span that box.
    void inkIsWhatIsPainted_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QSize>("area");
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        QTest::newRow("label") << "読み込むCSVデータ" << 10.2 << true << left << QSize(128, 16);
        QTest::newRow("running past its area")
            << "CSVファイルの１行目" << 12.0 << false << left << QSize(40, 10);
        QTest::newRow("wrapped from the top")
            << "CSVファイルの１行目をヘッダ（タグ名）にする" << 9.0 << false
            << int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap) << QSize(120, 40);
        QTest::newRow("centred with an access key")
            << "変換(&C)" << 12.0 << true << int(Qt::AlignCenter | Qt::TextShowMnemonic)
            << QSize(80, 30);
    }
    void inkIsWhatIsPainted() {
        QFETCH(QString, text);
        QFETCH(double, points);
        QFETCH(bool, bold);
        QFETCH(int, flags);
        QFETCH(QSize, area);
        const QFont font = JapaneseFont(points, bold);
        const QRect into(QPoint(7, 5), area);
        constexpr int kRoom = 200;
        QImage picture(area + QSize(2 * kRoom, 2 * kRoom), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QRect(QPoint(kRoom, kRoom), area), flags | Qt::TextDontClip, text);
        }
        QRect painted;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixel(x, y) != qRgb(255, 255, 255)) {
                    painted |= QRect(x, y, 1, 1);
                }
            }
        }
        QVERIFY(!painted.isNull());
        QCOMPARE(TextInk(font, text, into, flags),
                 painted.translated(into.topLeft() - QPoint(kRoom, kRoom)));
    }

    // FittedFont keeps a font that fits; else the largest size in tenths of a
    // point that fits, in the same face; 6 pt when nothing does.
    void fittedFont_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("given");
        QTest::addColumn<int>("boundsWidth");
        QTest::addColumn<bool>("kept");   // the font as given
        QTest::addColumn<bool>("floor");  // 6 pt, nothing fits
        QTest::newRow("fits as given") << "参照" << 9.0 << 200 << true << false;
        QTest::newRow("smaller") << "拡張機能を開く→" << 12.0 << 90 << false << false;
        QTest::newRow("a little smaller") << "読み込むCSVデータ" << 10.2 << 118 << false << false;
        QTest::newRow("nothing fits: the floor") << "拡張機能を開く→" << 12.0 << 8 << false << true;
    }
    void fittedFont() {
        QFETCH(QString, text);
        QFETCH(double, given);
        QFETCH(int, boundsWidth);
        QFETCH(bool, kept);
        QFETCH(bool, floor);
        const QFont font = JapaneseFont(given, true);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter;
        const QRect area(4, 0, 300, 24);  // room for ink left of the area
        const QRect bounds(0, 0, boundsWidth, 24);
        const QFont fitted = FittedFont(font, text, area, flags, bounds);
        QCOMPARE(fitted.family(), font.family());
        QCOMPARE(fitted.bold(), font.bold());
        const int tenths = qRound(fitted.pointSizeF() * 10.0);
        const auto fixed = [&area](const QFont&) { return area; };
        if (kept) {
            QCOMPARE(fitted, font);
        } else if (floor) {
            QCOMPARE(tenths, 60);
            QVERIFY(!FitsAt(font, 60, text, fixed, flags, bounds));
        } else {
            QVERIFY(tenths >= 60 && tenths < qRound(given * 10.0));
            QVERIFY2(FitsAt(font, tenths, text, fixed, flags, bounds),
                     qPrintable(QString::number(tenths)));
            QVERIFY2(!FitsAt(font, tenths + 1, text, fixed, flags, bounds),
                     qPrintable(QString::number(tenths)));
        }
    }

    // A caption set from the top whose accents reach above its label is
    // moved down just so far that its ink starts at the label's inside: it
    // keeps its top.
    void topAlignedCaptionKeepsItsTop() {
        QWidget parent;
        auto* label = new QLabel(QStringLiteral("ÉÅ見出し"), &parent);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setIndent(0);
        label->setFont(JapaneseFont(10.0, false));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(0, 0, 160, 40);
        const QRect bounds = label->contentsRect().marginsAdded(label->contentsMargins());
        const int flags = Qt::AlignLeft | Qt::AlignTop;
        const auto ink = [&] {
            return TextInk(label->font(), label->text(), LabelTextArea(label, label->font()),
                           flags);
        };
        if (ink().top() >= bounds.top()) {
            // Then the rule is tried under the fonts whose accents rise (VL
            // Gothic, and the system's fonts together).
            QSKIP(qPrintable(label->font().family() +
                             QStringLiteral(" sets the accents within its line")));
        }
        FitCaption(label);
        QCOMPARE(ink().top(), bounds.top());
    }

    // Made whole, or as the application makes it: then the captions outside
    // the option panel are fitted as the window is shown, and must already be
    // when they are first drawn.
    void mainWindow_data() {
        QTest::addColumn<WindowMaking>("making");
        QTest::newRow("made whole") << WindowMaking::Whole;
        QTest::newRow("made around its first picture") << WindowMaking::AroundFirstPicture;
    }
    void mainWindow() {
        QFETCH(WindowMaking, making);
        MainServices services;
        services.messageBox = std::make_shared<test::RecordingMessageBox>();
        frmMain w(std::move(services), nullptr, making);
        FirstPaint firstPaint;
        std::vector<QWidget*> shownFirst;
        for (QWidget* control : w.client()->findChildren<QWidget*>()) {
            if (qobject_cast<QLabel*>(control) != nullptr ||
                qobject_cast<QPushButton*>(control) != nullptr) {
                if (!control->isVisibleTo(w.client())) {
                    continue;
                }
                firstPaint.Watch(control);
                shownFirst.push_back(control);
            }
        }
        // Every label and button outside the option panel.
        const auto outside = [](const auto& table) {
            return std::count_if(table.begin(), table.end(),
                                 [](const auto& row) { return !layout::InOptionPanel(row.box); });
        };
        QCOMPARE(static_cast<qsizetype>(shownFirst.size()),
                 static_cast<qsizetype>(outside(layout::kKekka) + outside(layout::kButtons)));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // And whatever follows the first picture has run.
        QTRY_VERIFY(w.panelMade());
        for (const QWidget* control : shownFirst) {
            const QByteArray name = control->objectName().toUtf8();
            const auto look = firstPaint.looks.find(control);
            QVERIFY2(look != firstPaint.looks.end(), name.constData());
            QVERIFY2(look->second.font == control->font(), name.constData());
            QVERIFY2(look->second.margins == control->contentsMargins(), name.constData());
            QVERIFY2(look->second.style == control->style(), name.constData());
        }
        w.Command1_Click();
        auto* xslt = w.client()->findChild<QCheckBox*>(QStringLiteral("CBOX_xslt"));
        QVERIFY(xslt != nullptr);
        xslt->click();  // the stylesheet field and its button shown
        const auto* panelButton = w.client()->findChild<QPushButton*>(QStringLiteral("Command1"));
        QVERIFY(panelButton != nullptr);

        int labels = 0;
        for (QLabel* label : w.client()->findChildren<QLabel*>()) {
            CheckLabel(label);
            CheckUncovered(label);
            ++labels;
        }
        QCOMPARE(labels, 6);
        for (QLabel* label : w.client()->findChildren<QLabel*>()) {
            const int flags = LabelFlags(label);
            const QRect bounds =
                label->contentsRect().marginsAdded(label->contentsMargins()) & UncoveredPart(label);
            CheckLargestFit(
                label, label->text(),
                [label](const QFont& font) { return LabelTextArea(label, font); }, flags, bounds);
        }
        for (const QPushButton* button : w.client()->findChildren<QPushButton*>()) {
            const auto [area, face] = CaptionRects(button);
            const auto fixed = [area](const QFont&) { return area; };
            const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
            // The panel button fits both its captions: one of them decides.
            QString caption = button->text();
            if (button == panelButton) {
                const int tenths = qRound(button->font().pointSizeF() * 10.0) + 1;
                caption = FitsAt(button->font(), tenths, kOpenPanelCaption, fixed, flags, face)
                              ? kClosePanelCaption
                              : kOpenPanelCaption;
            }
            CheckLargestFit(button, caption, fixed, flags, face);
        }
        for (const QPushButton* button : w.client()->findChildren<QPushButton*>()) {
            if (button == panelButton) {
                CheckButton(button, kOpenPanelCaption);
                CheckButton(button, kClosePanelCaption);
            } else {
                CheckButton(button, button->text());
            }
        }
        w.close();
    }

    // The bold captions of both windows, each at 1.5 and 2 times: at least a
    // fifth more ink than regular, and at least nine tenths as much more as
    // at 1.
    void boldStaysBold_data() {
        QTest::addColumn<bool>("about");
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("scale");
        const std::vector<std::pair<bool, const char*>> captions{
            {false, "Kekka(0)"}, {false, "Kekka(1)"}, {false, "CBottun(2)"},
            {true, "Label1"},    {true, "VTitle1"},   {true, "VTitle2"}};
        for (const auto& [about, name] : captions) {
            for (const double scale : {1.5, 2.0}) {
                QTest::addRow("%s at %g", name, scale)
                    << about << QString::fromLatin1(name) << scale;
            }
        }
    }
    void boldStaysBold() {
        QFETCH(bool, about);
        QFETCH(QString, control);
        QFETCH(double, scale);
        MainServices services;
        services.messageBox = std::make_shared<test::RecordingMessageBox>();
        frmMain w(std::move(services));
        test::FakeRegistry registry;
        test::FakeFileTest files;
        test::RecordingLauncher launcher;
        test::RecordingMessageBox box;
        SysInfoServices sysInfo{registry, files, launcher, box};
        frmAbout dialog(nullptr, sysInfo);
        QWidget* window = about ? static_cast<QWidget*>(&dialog) : w.client();
        auto* caption = window->findChild<QWidget*>(control);
        QVERIFY(caption != nullptr);
        QVERIFY(caption->font().bold());
        const double atOne = BoldToRegular(caption, 1.0);
        const double scaled = BoldToRegular(caption, scale);
        const QString what = QStringLiteral(
                                 "%1 in %2: bold has %3 times the ink of regular at 1, "
                                 "%4 times at %5")
                                 .arg(control, QFontInfo(caption->font()).family())
                                 .arg(atOne, 0, 'f', 3)
                                 .arg(scaled, 0, 'f', 3)
                                 .arg(scale);
        qInfo("%s", qPrintable(what));
        QVERIFY2(atOne >= 1.2, qPrintable(what));
        QVERIFY2(scaled >= 1.2 && scaled >= 0.9 * atOne, qPrintable(what));
    }

    void aboutDialog() {
        test::FakeRegistry registry;
        test::FakeFileTest files;
        test::RecordingLauncher launcher;
        test::RecordingMessageBox box;
        SysInfoServices services{registry, files, launcher, box};
        frmAbout dialog(nullptr, services);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            CheckLabel(label);
        }
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
            CheckButton(button, button->text());
        }
        dialog.close();
    }
};

TAVREN_QTEST_MAIN(CaptionFitTest)
#include "captionfit_test.moc"
