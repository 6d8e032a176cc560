// SPDX-License-Identifier: MIT
// Every caption of the main window and of the About dialog fits its control in
// the Japanese face that is installed. Each caption is drawn as its control
// draws it, unclipped, and the painted pixels must lie inside the control's
// text area (inside the border of a framed label, inside a button's frame).
// A label's caption is first drawn where the check takes it to be, over the
// label painted without it, and that must be the very picture the label
// paints: the check measures the text where it is really drawn.
//
// ctest runs this program once per Japanese font of a Debian desktop, with
// fontconfig restricted to that font alone; TAVREN_ONLY_FONT then names the
// family prefix that must be all there is.
#include <QCheckBox>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "tests/support/qtestmain.h"
#include "tests/support/recordingmessagebox.h"
#include "tests/support/servicefakes.h"
#include "ui/fittext.h"
#include "ui/frmabout.h"
#include "ui/frmmain.h"
#include "ui/japanesefont.h"
#include "ui/mainlogic.h"

using namespace tavren;

namespace {

// The bounding box of the pixels that `text` paints when drawn into `area`
// with `flags`, without clipping; empty if it paints none.
QRect InkOf(const QFont& font, const QString& text, const QRect& area, int flags) {
    constexpr int kPad = 64;
    QImage image(area.size() + QSize(2 * kPad, 2 * kPad), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(kPad, kPad), area.size()), flags | Qt::TextDontClip, text);
    }
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 0) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink.isNull() ? ink : ink.translated(area.topLeft() - QPoint(kPad, kPad));
}

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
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
    int flags = static_cast<int>(label->alignment());
    if (label->wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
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
    const QRect ink = InkOf(label->font(), text, area, flags);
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
    int flags = static_cast<int>(label->alignment());
    if (label->wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    const QRect ink =
        InkOf(label->font(), label->text(), LabelTextArea(label, label->font()), flags)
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

// A button's caption inside the face within its two-pixel frame.
void CheckButton(const QPushButton* button, const QString& caption) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    const QRect area =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QRect face = button->rect().adjusted(2, 2, -2, -2);
    const QRect ink = InkOf(button->font(), caption, area, Qt::AlignCenter | Qt::TextShowMnemonic);
    QVERIFY2(!ink.isNull(), qPrintable(button->objectName()));
    QVERIFY2(face.contains(ink),
             qPrintable(QStringLiteral("%1 \"%2\" in %3 pt %4: ink %5 outside %6")
                            .arg(button->objectName(), caption)
                            .arg(button->font().pointSizeF())
                            .arg(button->font().family(), Describe(ink), Describe(face))));
}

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

    void mainWindow() {
        MainServices services;
        services.messageBox = std::make_shared<test::RecordingMessageBox>();
        frmMain w(std::move(services));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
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
