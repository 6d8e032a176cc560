// SPDX-License-Identifier: MIT
// frmMain (the historical name of the main window's form).
// frmMain, the one main window: the input and output path fields with their
// browse buttons, the convert button, the option panel toggle, the option
// panel and the menu bar. The window decides nothing itself; its handlers
// pass on to the logic of ui/mainlogic.h and to the operations it is given.
// frmmain.cpp makes the controls from ui/frmmainlayout.h; frmmainmenu.cpp the
// menu bar, frmmainpanel.cpp the option panel, frmmaincommands.cpp the
// commands and frmmainaccess.cpp the screen-reader names and the Tab order.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "convert/convertjob.h"
#include "ui/commondialog.h"
#include "ui/jobchoices.h"
#include "ui/mainlogic.h"
#include "ui/messagebox.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace tavren {

class DropLineEdit;
class Shape;
class frmMain;

// What the window is given by the application; the window itself makes no
// service. Unset operations do nothing.
struct MainServices {
    // Message boxes: the conversion's report.
    std::shared_ptr<IMessageBox> messageBox;
    // Makes the file dialog that the three choosers share, once, with the
    // window as its owner.
    std::function<std::shared_ptr<ICommonDialog>(QWidget& owner)> commonDialog;
    // The conversion run.
    std::function<void(ConvertJob, const ShowMessage&)> convert;

    std::function<void(frmMain&)> fin;           // "終了する"
    std::function<void(frmMain&)> helpContents;  // "目次(&C)"
    std::function<void(frmMain&)> helpSearch;    // "ﾄﾋﾟｯｸの検索(&S)..."
    std::function<void(frmMain&)> about;         // "バージョン情報"
    // The unload handler: runs when the window is closed by any road.
    std::function<void(frmMain&)> unload;
};

// How the window is made. Whole: everything in the constructor.
// AroundFirstPicture, as the application makes it: the captions outside the
// option panel are fitted to their controls once the window has been asked
// to show, while the window manager maps it and before the first exposure
// draws it; the option panel's controls (the panel is closed when the window
// first appears) once the window has first been drawn. The first picture is
// the same either way, and comes sooner; any handler that needs the panel's
// controls makes them first.
enum class WindowMaking { Whole, AroundFirstPicture };

class frmMain final : public QMainWindow {
    Q_OBJECT
  public:
    explicit frmMain(MainServices services = {}, QWidget* parent = nullptr,
                     WindowMaking making = WindowMaking::Whole);
    ~frmMain() override;

    // The client area below the menu bar, in which every control stands.
    QWidget* client() const { return client_; }

    // Handlers, also run by tests.
    void CBottun_Click(int index);
    void Command1_Click();
    // Runs on every change of XSLTを指定する's tick.
    void CBOX_xslt_Click();

    // Whether the option panel's controls are made (always, unless made
    // after the first picture and that has not been drawn yet).
    bool panelMade() const { return panelMade_; }

    // The panel flag and the shared path variables; no value until written.
    const ExtFlag& extflag() const { return extflag_; }
    const std::optional<QString>& csvpass() const { return csvpass_; }
    const std::optional<QString>& xmlpass() const { return xmlpass_; }
    const std::optional<QString>& xslpass() const { return xslpass_; }

    // Shown: the captions outside the option panel fitted, if they are not.
    void setVisible(bool visible) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Fields;

    // The controls outside the option panel (panel false) or inside it.
    void BuildControls(bool panel);
    // Every caption outside the option panel (panel false) or inside it at its
    // given size where it fits its control in the face found here, smaller
    // where it does not; a label's caption clear of the controls stacked
    // above it.
    void FitCaptions(bool panel);
    // Makes the option panel's controls if they are not made yet.
    void MakePanel();
    // Every control with whether it belongs to the option panel, in the order
    // of the layout's tables, which is the stacking order.
    std::vector<std::pair<QWidget*, bool>> ControlsInStackingOrder() const;
    // Shows the option panel's controls exactly while the panel is open, the
    // stylesheet field and its button only while XSLTを指定する is ticked: the
    // keyboard never reaches a control out of sight.
    void ShowPanelControls();
    void BuildMenu();
    void BuildChoicesMenu();
    // In frmmainaccess.cpp: screen-reader names and the Tab order.
    void DescribeControls();
    void SetKeyboardOrder();
    void SetClientWidth(int twips);
    void ShowConversionMessage(const std::string& text);
    // The window's values as they stand, for a conversion.
    WindowValues ValuesNow();

    MainServices services_;
    std::shared_ptr<ICommonDialog> commonDialog_;
    QWidget* client_ = nullptr;
    std::unique_ptr<IPathFields> fields_;  // a Fields over this window

    // Controls, named as in the form; tests find them by these object names.
    std::array<Shape*, 2> Shape1{};
    std::array<Shape*, 6> Shape2{};
    std::array<QLabel*, 6> Kekka{};
    DropLineEdit* TBOX_csvpass = nullptr;
    DropLineEdit* TBOX_xmlpass = nullptr;
    DropLineEdit* TBOX_roottag = nullptr;
    DropLineEdit* TBOX_linetag = nullptr;
    DropLineEdit* TBOX_xslpass = nullptr;
    std::array<QPushButton*, 4> CBottun{};
    QButtonGroup* CBottunGroup = nullptr;
    QPushButton* Command1 = nullptr;
    QCheckBox* CBOX_header = nullptr;
    QCheckBox* CBOX_xslt = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuOptions = nullptr;  // 設定(&O), built from ui/jobchoices.h
    JobChoices choices_;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpContents = nullptr;
    QAction* mnuHelpSearchForHelpOn = nullptr;
    QAction* mnuHelpBar0 = nullptr;
    QAction* mnuHelpAbout = nullptr;

    bool panelMade_ = false;
    bool captionsFitted_ = false;  // those outside the option panel
    ExtFlag extflag_;
    std::optional<QString> csvpass_;
    std::optional<QString> xmlpass_;
    std::optional<QString> xslpass_;
};

}  // namespace tavren
