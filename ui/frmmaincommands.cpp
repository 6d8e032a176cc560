// SPDX-License-Identifier: MIT
// The main window's commands: the three 参照 buttons and 変換する, the
// window's values handed to a conversion, its message, and the unload
// handler of every road by which the window closes.
#include <QCheckBox>
#include <QCloseEvent>

#include "ui/frmmain.h"
#include "ui/pathfield.h"

namespace tavren {

void frmMain::CBottun_Click(int index) {
    MakePanel();
    // Without a file dialog the choosers do nothing, and without a conversion
    // neither does 変換する.
    if (index == 2 ? !services_.convert : commonDialog_ == nullptr) {
        return;
    }
    switch (index) {
        case 0:
            csvpassOpen(*commonDialog_, *fields_);
            break;
        case 1:
            xmlpassOpen(*commonDialog_, *fields_);
            break;
        case 2:
            services_.convert(
                BuildConvertJob(ValuesNow()),
                [this](const std::string& text, Outcome) { ShowConversionMessage(text); });
            break;
        case 3:
            xslpassOpen(*commonDialog_, *fields_);
            break;
        default:
            break;
    }
}

WindowValues frmMain::ValuesNow() {
    MakePanel();
    WindowValues values;
    values.csvpass = csvpass_.value_or(QString());
    values.xmlpass = xmlpass_.value_or(QString());
    values.roottag = TBOX_roottag->text();
    values.linetag = TBOX_linetag->text();
    values.xslpass = TBOX_xslpass->text();
    values.xslt = CBOX_xslt->isChecked();
    values.header = CBOX_header->isChecked();
    values.choices = choices_;
    return values;
}

void frmMain::ShowConversionMessage(const std::string& text) {
    MsgRequest request;
    request.owner = this;
    request.text = QString::fromStdString(text);
    request.title = kAppTitle;
    request.buttons = MsgButtons::Ok;
    request.icon = MsgIcon::None;
    if (services_.messageBox) {
        services_.messageBox->Show(request);
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (services_.unload) {
        services_.unload(*this);
    }
    event->accept();
}

}  // namespace tavren
