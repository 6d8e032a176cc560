// SPDX-License-Identifier: MIT
// The main window's option panel: made once the window has first been drawn
// (or when a handler needs it), opened and closed by the panel button, its
// controls shown exactly while it is open.
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <array>
#include <utility>
#include <vector>

#include "ui/frmmain.h"
#include "ui/frmmainlayout.h"
#include "ui/pathfield.h"
#include "ui/shapes.h"

namespace tavren {

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        // Queued behind the drawing of this exposure.
        QTimer::singleShot(0, this, &frmMain::MakePanel);
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::MakePanel() {
    if (panelMade_) {
        return;
    }
    panelMade_ = true;
    BuildControls(true);
    // Each control of the panel back in its place in the stacking order, just
    // under the first control outside the panel that follows it in the tables.
    const std::vector<std::pair<QWidget*, bool>> controls = ControlsInStackingOrder();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!controls[i].second) {
            continue;
        }
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (!controls[j].second) {
                controls[i].first->stackUnder(controls[j].first);
                break;
            }
        }
    }
    ShowPanelControls();
}

void frmMain::ShowPanelControls() {
    if (!panelMade_) {
        return;
    }
    const bool open = PanelOpen(extflag_);
    const bool ticked = CBOX_xslt->isChecked();
    for (const auto& [control, inPanel] : ControlsInStackingOrder()) {
        if (inPanel) {
            const bool stylesheet = control == TBOX_xslpass || control == CBottun[3];
            control->setVisible(PanelControlShown(open, stylesheet, ticked));
        }
    }
}

std::vector<std::pair<QWidget*, bool>> frmMain::ControlsInStackingOrder() const {
    std::vector<std::pair<QWidget*, bool>> controls;
    const auto add = [&controls](QWidget* control, const TwipsBox& box) {
        controls.emplace_back(control, layout::InOptionPanel(box));
    };
    for (const layout::ShapeLayout& row : layout::kShape1) {
        add(Shape1[static_cast<std::size_t>(row.index)], row.box);
    }
    for (const layout::ShapeLayout& row : layout::kShape2) {
        add(Shape2[static_cast<std::size_t>(row.index)], row.box);
    }
    for (const layout::LabelLayout& row : layout::kKekka) {
        add(Kekka[static_cast<std::size_t>(row.index)], row.box);
    }
    const std::array<DropLineEdit*, layout::kTextBoxes.size()> boxes{
        TBOX_csvpass, TBOX_xmlpass, TBOX_roottag, TBOX_linetag, TBOX_xslpass};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        add(boxes[i], layout::kTextBoxes[i].box);
    }
    for (const layout::ButtonLayout& row : layout::kButtons) {
        add(row.index == layout::kNoIndex ? Command1 : CBottun[static_cast<std::size_t>(row.index)],
            row.box);
    }
    const std::array<QCheckBox*, layout::kCheckBoxes.size()> checkBoxes{CBOX_header, CBOX_xslt};
    for (std::size_t i = 0; i < checkBoxes.size(); ++i) {
        add(checkBoxes[i], layout::kCheckBoxes[i].box);
    }
    return controls;
}

void frmMain::Command1_Click() {
    MakePanel();
    const PanelState next = TogglePanel(extflag_);
    extflag_ = next.extflag;
    SetClientWidth(next.clientWidth);
    Command1->setText(next.caption);
    ShowPanelControls();
}

void frmMain::CBOX_xslt_Click() {
    MakePanel();
    ShowPanelControls();
}

}  // namespace tavren
