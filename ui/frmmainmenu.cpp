// SPDX-License-Identifier: MIT
// The main window's menu bar: ファイル(&A), 設定(&O) from the choices of
// ui/jobchoices.h, and ﾍﾙﾌﾟ(&H), each command passed on to the operation the
// window is given.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <functional>

#include "ui/frmmain.h"

namespace tavren {

// Fills the menu bar from left to right, so the choices menu is built between the file and help
// menus. The exit and help commands run whatever operation the window holds in services_. The
// choices menu instead keeps its ticks in choices_, which ValuesNow copies into the next
// conversion.
void frmMain::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));

    mnuFile = bar->addMenu(QStringLiteral("ファイル(&A)"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileExit = mnuFile->addAction(QStringLiteral("終了する"));
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));

    BuildChoicesMenu();

    mnuHelp = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpContents = mnuHelp->addAction(QStringLiteral("目次(&C)"));
    mnuHelpContents->setObjectName(QStringLiteral("mnuHelpContents"));
    mnuHelpSearchForHelpOn = mnuHelp->addAction(QStringLiteral("ﾄﾋﾟｯｸの検索(&S)..."));
    mnuHelpSearchForHelpOn->setObjectName(QStringLiteral("mnuHelpSearchForHelpOn"));
    mnuHelpBar0 = mnuHelp->addSeparator();
    mnuHelpBar0->setObjectName(QStringLiteral("mnuHelpBar0"));
    mnuHelpAbout = mnuHelp->addAction(QStringLiteral("バージョン情報"));
    mnuHelpAbout->setObjectName(QStringLiteral("mnuHelpAbout"));

    // Takes a pointer to member, so the operation is looked up in services_ when the command is
    // triggered, and an unset one does nothing. Triggering mnuFileExit, for example, calls
    // services_.fin with this window.
    const auto wire = [this](QAction* action, std::function<void(frmMain&)> MainServices::*member) {
        connect(action, &QAction::triggered, this, [this, member] {
            if (services_.*member) {
                (services_.*member)(*this);
            }
        });
    };
    wire(mnuFileExit, &MainServices::fin);
    wire(mnuHelpContents, &MainServices::helpContents);
    wire(mnuHelpSearchForHelpOn, &MainServices::helpSearch);
    wire(mnuHelpAbout, &MainServices::about);
}

// Ticks start from choices_ and are set before toggled is connected, so building the menu writes
// nothing back.
void frmMain::BuildChoicesMenu() {
    mnuOptions = menuBar()->addMenu(QString::fromUtf8(kChoicesMenuTitle));
    mnuOptions->setObjectName(QString::fromLatin1(kChoicesMenuName));
    auto* encodings = new QActionGroup(mnuOptions);
    encodings->setExclusive(true);
    for (const EncodingChoice& row : kEncodingChoices) {
        QAction* item = mnuOptions->addAction(QString::fromUtf8(row.text));
        item->setObjectName(QString::fromLatin1(row.name));
        item->setCheckable(true);
        item->setChecked(row.encoding == choices_.encoding);
        item->setActionGroup(encodings);
        // Changing the encoding toggles two items, the old one off and the new one on. Only the
        // one going on may write, or the old encoding could be stored again.
        connect(item, &QAction::toggled, this, [this, encoding = row.encoding](bool on) {
            if (on) {
                choices_.encoding = encoding;
            }
        });
    }
    mnuOptions->addSeparator();
    // The index pairs row i with choices_.switches[i], so both must keep the same order. These
    // items are in no group and toggle independently.
    for (std::size_t i = 0; i < kSwitchChoices.size(); ++i) {
        QAction* item = mnuOptions->addAction(QString::fromUtf8(kSwitchChoices[i].text));
        item->setObjectName(QString::fromLatin1(kSwitchChoices[i].name));
        item->setCheckable(true);
        item->setChecked(choices_.switches[i]);
        connect(item, &QAction::toggled, this, [this, i](bool on) { choices_.switches[i] = on; });
    }
}

}  // namespace tavren
