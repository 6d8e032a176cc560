// SPDX-License-Identifier: MIT
#include "ui/frmabout.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>
#include <cstring>

#include "ui/appicon.h"
#include "ui/fittext.h"
#include "ui/forms.h"
#include "ui/japanesefont.h"
#include "ui/taskbar.h"
#include "ui/twips.h"

namespace tavren {
namespace {

// Lengths of the layout, in twips.
constexpr int kAboutWidth = 5040;
constexpr int kAboutHeight = 3012;
constexpr int kAboutLeft = 336;
constexpr int kAboutTop = 720;

struct Line {
    int x1, y, x2, width;
    QColor colour;
};
// Line1(0) runs past the client area's right edge and is cut off there.
const std::array<Line, 2> kLine1{{
    {240, 2445, 5657, 2, QColor(255, 255, 255)},
    {228, 1956, 4920, 1, QColor(128, 128, 128)},
}};

const QString kCredit = QStringLiteral("Shift-JIS の CSV を XML に変換するツール");
const QString kRights =
    QStringLiteral("Copyright (C) 2026 Tavren の開発者。\n本ソフトウェアは無保証です。");

QLabel* MakeLabel(QWidget* parent, const QString& text, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // Opaque in the dialog's face colour, over the lines.
    label->setAutoFillBackground(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

frmAbout::frmAbout(QWidget* owner, const SysInfoServices& services)
    : QDialog(owner), services_(services) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(kAboutCaption);
    setWindowIcon(AppIcon());
    // A fixed dialog frame: caption and close box, no minimize or maximize box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFont(JapaneseFont(9.0, false, false));

    // The system's button face behind everything.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    // The client area at its place on the screen: its top-left corner 336, 720
    // twips from the screen's corner. Setting the geometry keeps QDialog from
    // centring it over the owner.
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QPoint origin = screen != nullptr ? screen->geometry().topLeft() : QPoint();
    setGeometry(QRect(origin + QPoint(TwipsToPixels(kAboutLeft), TwipsToPixels(kAboutTop)),
                      QSize(TwipsToPixels(kAboutWidth), TwipsToPixels(kAboutHeight))));
    setFixedSize(size());
    KeepMinimizeBoxOff(this);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    const QPixmap icon = AppIconPixmap();
    picIcon->setPixmap(icon);
    QPalette grey = picIcon->palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    picIcon->setPalette(grey);
    picIcon->setAutoFillBackground(true);
    // 432 x 432 twips, then fitted to its picture.
    const QRect iconBox = TwipsRect(360, 240, 432, 432);
    picIcon->setGeometry(QRect(iconBox.topLeft(), icon.isNull() ? iconBox.size() : icon.size()));

    Label1 = MakeLabel(this, QStringLiteral("Tavren"), JapaneseFont(20.4, true, true),
                       QColor(0, 0, 255));
    Label1->setObjectName(QStringLiteral("Label1"));
    Place(Label1, 1560, 240, 1812, 492);

    // The project's version as major.minor; tavren-convert --version prints it in full.
    VTitle[1] = MakeLabel(this, QStringLiteral("Version " TAVREN_VERSION_MAJOR_MINOR),
                          JapaneseFont(12.0, true, false), QColor(255, 0, 0));
    VTitle[1]->setObjectName(QStringLiteral("VTitle1"));
    VTitle[1]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Place(VTitle[1], 1560, 840, 1572, 252);

    VTitle[2] = MakeLabel(this, kCredit, JapaneseFont(12.0, true, false), QColor(0, 0, 0));
    VTitle[2]->setObjectName(QStringLiteral("VTitle2"));
    Place(VTitle[2], 240, 1320, 4452, 492);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    Place(cmdOK, 3480, 2148, 1467, 345);
    cmdOK->setDefault(true);

    Label2 = MakeLabel(this, kRights, font(), QColor(0, 0, 0));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Place(Label2, 240, 2160, 3132, 828);

    cmdSysInfo = new QPushButton(QStringLiteral("ｼｽﾃﾑ情報(&S)..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    Place(cmdSysInfo, 3480, 2592, 1452, 345);

    // The texts at their given sizes where they fit, smaller where not.
    for (QLabel* label : {Label1, VTitle[1], VTitle[2], Label2}) {
        FitCaption(label);
    }
    FitCaption(cmdOK, {cmdOK->text()});
    FitCaption(cmdSysInfo, {cmdSysInfo->text()});

    // Names for screen readers; the labels are read by their texts.
    picIcon->setAccessibleName(QStringLiteral("Tavren のアイコン"));
    cmdOK->setAccessibleDescription(QStringLiteral("バージョン情報を閉じます"));
    cmdSysInfo->setAccessibleName(QStringLiteral("システム情報"));
    cmdSysInfo->setAccessibleDescription(QStringLiteral("システム情報ツールを起動します"));

    setTabOrder(cmdOK, cmdSysInfo);
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    KeepOffTaskbar(this);
    Forms::Add(this);
}

frmAbout::~frmAbout() {
    Forms::Remove(this);
}

void frmAbout::StartSysInfo() {
    tavren::StartSysInfo(services_, this);
}

void frmAbout::cmdSysInfo_Click() {
    StartSysInfo();
}

void frmAbout::cmdOK_Click() {
    accept();
}

void frmAbout::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    for (const Line& line : kLine1) {
        const int x1 = TwipsToPixels(line.x1);
        const int x2 = TwipsToPixels(line.x2);
        const int y = TwipsToPixels(line.y);
        painter.fillRect(QRect(x1, y, x2 - x1 + 1, line.width), line.colour);
    }
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
    // Escape presses cmdOK, the cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdOK->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowAbout(QWidget* owner, const SysInfoServices& services) {
    // The teardown of the owner may destroy the dialog while it is up; the guard
    // then reads null and there is nothing left to delete.
    QPointer<frmAbout> dialog = new frmAbout(owner, services);
    dialog->exec();
    delete dialog.data();
    ActivateAfterModal(owner);
}

}  // namespace tavren
