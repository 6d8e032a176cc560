// SPDX-License-Identifier: MIT
// How the main window is reached without the mouse: the names and
// descriptions that screen readers announce for its controls, and the order
// in which the Tab key walks through them.
#include <QCheckBox>
#include <QPushButton>
#include <array>

#include "ui/frmmain.h"
#include "ui/pathfield.h"

namespace tavren {

void frmMain::DescribeControls() {
    // The fields are named by the label over them, the three 参照 buttons by
    // what they choose.
    // A control of the option panel not made yet is described once it is.
    const auto describe = [](QWidget* widget, const QString& name, const QString& description) {
        if (widget == nullptr || widget->accessibleDescription() == description) {
            return;
        }
        if (!name.isEmpty()) {
            widget->setAccessibleName(name);
        }
        widget->setAccessibleDescription(description);
    };
    describe(TBOX_csvpass, QStringLiteral("読み込むCSVデータ"),
             QStringLiteral("変換するCSVファイルのパス"));
    describe(TBOX_xmlpass, QStringLiteral("出力するXMLデータ"),
             QStringLiteral("書き出すXMLファイルのパス"));
    describe(TBOX_roottag, QStringLiteral("ルートタグ名"),
             QStringLiteral("XML文書のルート要素の名前"));
    describe(TBOX_linetag, QStringLiteral("各行のタグ名"),
             QStringLiteral("CSVの各行を囲む要素の名前"));
    describe(TBOX_xslpass, QStringLiteral("XSLTを指定する"),
             QStringLiteral("XML文書に書くスタイルシートの参照"));
    describe(CBottun[0], QStringLiteral("CSVファイルを選ぶ"),
             QStringLiteral("読み込むCSVファイルをダイアログで選びます"));
    describe(CBottun[1], QStringLiteral("XMLファイルを選ぶ"),
             QStringLiteral("出力するXMLファイルをダイアログで選びます"));
    describe(CBottun[2], QStringLiteral("変換する"),
             QStringLiteral("CSVファイルをXML文書に変換します"));
    describe(CBottun[3], QStringLiteral("XSLファイルを選ぶ"),
             QStringLiteral("スタイルシートのファイルをダイアログで選びます"));
    // The panel button keeps its caption as its name, which tells its state.
    describe(Command1, QString(), QStringLiteral("ルートタグ名などの拡張機能の欄を開閉します"));
    describe(CBOX_header, QStringLiteral("CSVファイルの１行目をヘッダ（タグ名）にする"),
             QStringLiteral("オフにすると列は番号の要素になります"));
    describe(CBOX_xslt, QStringLiteral("XSLTを指定する"),
             QStringLiteral("オンにするとスタイルシートの参照を書きます"));
}

void frmMain::SetKeyboardOrder() {
    // Hidden controls are skipped by the toolkit; the option panel's, until
    // they are made, are left out.
    const std::array<QWidget*, 12> order{CBottun[0],   CBottun[1],   CBottun[2],   TBOX_csvpass,
                                         TBOX_xmlpass, TBOX_roottag, TBOX_linetag, Command1,
                                         CBOX_header,  CBOX_xslt,    TBOX_xslpass, CBottun[3]};
    QWidget* previous = nullptr;
    for (QWidget* control : order) {
        if (control == nullptr) {
            continue;
        }
        if (previous != nullptr) {
            setTabOrder(previous, control);
        }
        previous = control;
    }
}

}  // namespace tavren
