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
#include "ui/frmaboutlayout.h"
#include "ui/japanesefont.h"
#include "ui/taskbar.h"
#include "ui/twips.h"

namespace tavren {
namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // Opaque in the dialog's face colour, over the lines.
    label->setAutoFillBackground(true);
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
    setGeometry(QRect(origin + QPoint(TwipsToPixels(aboutlayout::kClientLeft),
                                      TwipsToPixels(aboutlayout::kClientTop)),
                      QSize(TwipsToPixels(aboutlayout::kClientWidth),
                            TwipsToPixels(aboutlayout::kClientHeight))));
    setFixedSize(size());
    KeepMinimizeBoxOff(this);

    // Created in the order of the tables, which is the stacking order.
    picIcon = new QLabel(this);
    picIcon->setObjectName(QString::fromLatin1(aboutlayout::kIconName));
    const QPixmap icon = AppIconPixmap();
    picIcon->setPixmap(icon);
    QPalette grey = picIcon->palette();
    grey.setColor(QPalette::Window, QColor::fromRgba(aboutlayout::kIconBackground));
    picIcon->setPalette(grey);
    picIcon->setAutoFillBackground(true);
    const QRect iconBox = TwipsRect(aboutlayout::kIconBox.left, aboutlayout::kIconBox.top,
                                    aboutlayout::kIconBox.width, aboutlayout::kIconBox.height);
    picIcon->setGeometry(QRect(iconBox.topLeft(), icon.isNull() ? iconBox.size() : icon.size()));

    const std::array<QLabel**, aboutlayout::kLabels.size()> labels{&Label1, &VTitle[1], &VTitle[2],
                                                                   &Label2};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const aboutlayout::AboutLabel& row = aboutlayout::kLabels[i];
        const QString text = row.text != nullptr
                                 ? QString::fromUtf8(row.text)
                                 : QStringLiteral("Version " TAVREN_VERSION_MAJOR_MINOR);
        const QFont labelFont =
            row.pointSize > 0 ? JapaneseFont(row.pointSize, row.bold, row.italic) : font();
        QLabel* label = MakeLabel(this, text, labelFont, QColor::fromRgba(row.colour));
        label->setObjectName(QString::fromLatin1(row.name));
        label->setAlignment(row.alignment);
        label->setWordWrap(row.wraps);
        Place(label, row.box);
        *labels[i] = label;
    }

    const std::array<QPushButton**, aboutlayout::kButtons.size()> buttons{&cmdOK, &cmdSysInfo};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const aboutlayout::AboutButton& row = aboutlayout::kButtons[i];
        auto* button = new QPushButton(QString::fromUtf8(row.caption), this);
        button->setObjectName(QString::fromLatin1(row.name));
        Place(button, row.box);
        *buttons[i] = button;
    }
    cmdOK->setDefault(true);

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
    for (const aboutlayout::AboutLine& line : aboutlayout::kLine1) {
        const int x1 = TwipsToPixels(line.x1);
        const int x2 = TwipsToPixels(line.x2);
        const int y = TwipsToPixels(line.y);
        painter.fillRect(QRect(x1, y, x2 - x1 + 1, line.width), QColor::fromRgba(line.colour));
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
