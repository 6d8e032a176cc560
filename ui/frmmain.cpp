// SPDX-License-Identifier: MIT
#include "ui/frmmain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <limits>

#include "ui/appicon.h"
#include "ui/batchdrop.h"
#include "ui/colourbutton.h"
#include "ui/fittext.h"
#include "ui/forms.h"
#include "ui/frmmainlayout.h"
#include "ui/japanesefont.h"
#include "ui/pathfield.h"
#include "ui/shapes.h"
#include "ui/taskbar.h"
#include "ui/twips.h"

namespace tavren {

// The window's path fields as the choosers see them. Writing a field's text
// runs its change handling (the mirror rule) before the chooser goes on.
class frmMain::Fields final : public IPathFields {
  public:
    explicit Fields(frmMain& window) : window_(window) {}

    QString Text(PathField field) const override { return Box(field)->text(); }
    void SetText(PathField field, const QString& text) override { Box(field)->setText(text); }
    void SetVariable(PathField field, const QString& value) override { Variable(field) = value; }

  private:
    DropLineEdit* Box(PathField field) const {
        switch (field) {
            case PathField::Csv:
                return window_.TBOX_csvpass;
            case PathField::Xml:
                return window_.TBOX_xmlpass;
            case PathField::Xsl:
                return window_.TBOX_xslpass;
        }
        return window_.TBOX_xslpass;
    }
    std::optional<QString>& Variable(PathField field) {
        switch (field) {
            case PathField::Csv:
                return window_.csvpass_;
            case PathField::Xml:
                return window_.xmlpass_;
            case PathField::Xsl:
                return window_.xslpass_;
        }
        return window_.xslpass_;
    }

    frmMain& window_;
};

frmMain::frmMain(MainServices services, QWidget* parent, PanelControls panel)
    : QMainWindow(parent),
      services_(std::move(services)),
      fields_(std::make_unique<Fields>(*this)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kAppTitle);
    setWindowIcon(AppIcon());
    // A title bar with the caption and a close box; no minimize or maximize
    // box, and a fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose);
    // The default face of the controls: the window's Japanese face at 9 pt.
    setFont(JapaneseFont(9.0, false));

    if (services_.commonDialog) {
        commonDialog_ = services_.commonDialog(*this);
    }

    BuildMenu();
    BuildControls(false);
    if (panel == PanelControls::WithWindow) {
        MakePanel();
    }
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The option panel closed.
    SetClientWidth(layout::kClientWidthClosed);
    Command1->setText(kOpenPanelCaption);

    CBottun[0]->setFocus(Qt::OtherFocusReason);
    KeepInWindowSwitcher(this);
    // No task-bar button, asked for once the window is mapped, so that the
    // window manager gives the new window the focus as to any other.
    KeepOffTaskbar(this);
    if (!panelMade_) {
        // Made once the first exposure has drawn the window.
        if (QWindow* handle = windowHandle()) {
            handle->installEventFilter(this);
        } else {
            MakePanel();
        }
    }
    // Several CSV files dropped at once: each converted beside itself.
    new BatchDrop(*this, {services_.messageBox, services_.convert, [this] { return ValuesNow(); }});
    Forms::Add(this);
}

frmMain::~frmMain() {
    Forms::Remove(this);
}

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
        connect(item, &QAction::toggled, this, [this, encoding = row.encoding](bool on) {
            if (on) {
                choices_.encoding = encoding;
            }
        });
    }
    mnuOptions->addSeparator();
    for (std::size_t i = 0; i < kSwitchChoices.size(); ++i) {
        QAction* item = mnuOptions->addAction(QString::fromUtf8(kSwitchChoices[i].text));
        item->setObjectName(QString::fromLatin1(kSwitchChoices[i].name));
        item->setCheckable(true);
        item->setChecked(choices_.switches[i]);
        connect(item, &QAction::toggled, this, [this, i](bool on) { choices_.switches[i] = on; });
    }
}

namespace {

QColor Colour(QRgb rgb) {
    return QColor::fromRgba(rgb);
}

// The object name of a control: its name, and its index in brackets when it
// is one of a control array.
QString ControlName(const char* name, int index) {
    const QString base = QString::fromLatin1(name);
    return index == layout::kNoIndex ? base : QStringLiteral("%1(%2)").arg(base).arg(index);
}

// A check box fills its background from the Button role, and so do the
// coloured buttons under ColourButtonStyle. The background is fixed, so are
// the colours drawn on it: those that a light desktop gives such a face (a
// dark desktop theme would put its light text and edges on the light colour).
void ColourBackground(QWidget* widget, QRgb rgb) {
    QPalette palette(Colour(rgb));
    palette.setColor(QPalette::ButtonText, Colour(layout::kFrameColour));
    palette.setColor(QPalette::WindowText, Colour(layout::kFrameColour));
    palette.setColor(QPalette::Text, Colour(layout::kFrameColour));
    palette.setColor(QPalette::Base, Qt::white);
    widget->setPalette(palette);
}

}  // namespace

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

void frmMain::BuildControls(bool panel) {
    if (!panel) {
        client_ = new QWidget(this);
        client_->setObjectName(QStringLiteral("client"));
        setCentralWidget(client_);
    }
    const auto ours = [panel](const TwipsBox& box) { return layout::InOptionPanel(box) == panel; };

    // Created in the order of the tables, which is the stacking order.
    const auto makeShapes = [this, &ours](Shape::Kind kind, const char* name, const auto& table,
                                          auto& shapes) {
        for (const layout::ShapeLayout& row : table) {
            if (!ours(row.box)) {
                continue;
            }
            auto* shape = new Shape(kind, Colour(row.fill), Colour(layout::kFrameColour), client_);
            shape->setObjectName(ControlName(name, row.index));
            Place(shape, row.box);
            shapes[static_cast<std::size_t>(row.index)] = shape;
        }
    };
    makeShapes(Shape::Kind::Rectangle, "Shape1", layout::kShape1, Shape1);
    makeShapes(Shape::Kind::RoundedRectangle, "Shape2", layout::kShape2, Shape2);

    const QString borderColour = Colour(layout::kFrameColour).name();
    for (const layout::LabelLayout& row : layout::kKekka) {
        if (!ours(row.box)) {
            continue;
        }
        auto* label = new QLabel(QString::fromUtf8(row.text), client_);
        label->setObjectName(ControlName("Kekka", row.index));
        const bool framed = qAlpha(row.background) != 0;
        label->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border: %3; padding-left: 1px; }")
                .arg(
                    Colour(layout::kLabelText).name(),
                    framed ? Colour(row.background).name() : QStringLiteral("transparent"),
                    framed ? QStringLiteral("1px solid ") + borderColour : QStringLiteral("none")));
        if (row.wraps) {
            label->setFont(font());
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        } else {
            label->setFont(JapaneseFont(layout::kLabelPointSize, true));
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        Place(label, row.box);
        Kekka[static_cast<std::size_t>(row.index)] = label;
    }

    // The text boxes, kept in the order of their table.
    const std::array<DropLineEdit**, layout::kTextBoxes.size()> boxes{
        &TBOX_csvpass, &TBOX_xmlpass, &TBOX_roottag, &TBOX_linetag, &TBOX_xslpass};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const layout::TextBoxLayout& row = layout::kTextBoxes[i];
        if (!ours(row.box)) {
            continue;
        }
        auto* box = new DropLineEdit(row.acceptsFiles, client_);
        box->setObjectName(QString::fromLatin1(row.name));
        box->setMaxLength(std::numeric_limits<int>::max());  // no limit of its own
        box->setText(QString::fromUtf8(row.text));
        Place(box, row.box);
        *boxes[i] = box;
    }

    // The two coloured buttons are drawn flat in their colour; the style's own
    // gradient would bleach it nearly to the plain buttons' grey.
    auto* colourStyle = new ColourButtonStyle(this);
    for (const layout::ButtonLayout& row : layout::kButtons) {
        if (!ours(row.box)) {
            continue;
        }
        auto* button = new QPushButton(QString::fromUtf8(row.caption), client_);
        button->setObjectName(ControlName(row.name, row.index));
        button->setAutoDefault(false);
        button->setDefault(false);
        if (row.boldPointSize > 0) {
            button->setFont(JapaneseFont(row.boldPointSize, true));
        }
        if (qAlpha(row.colour) != 0) {
            ColourBackground(button, row.colour);
            button->setStyle(colourStyle);
        }
        Place(button, row.box);
        if (row.index == layout::kNoIndex) {
            Command1 = button;
        } else {
            CBottun[static_cast<std::size_t>(row.index)] = button;
        }
    }

    const std::array<QCheckBox**, layout::kCheckBoxes.size()> checkBoxes{&CBOX_header, &CBOX_xslt};
    for (std::size_t i = 0; i < checkBoxes.size(); ++i) {
        const layout::CheckBoxLayout& row = layout::kCheckBoxes[i];
        if (!ours(row.box)) {
            continue;
        }
        auto* checkBox = new QCheckBox(client_);
        checkBox->setObjectName(QString::fromLatin1(row.name));
        checkBox->setChecked(row.checked);
        checkBox->setAutoFillBackground(true);
        ColourBackground(checkBox, row.colour);
        Place(checkBox, row.box);
        *checkBoxes[i] = checkBox;
    }

    // One control array: the handler receives the index.
    if (!panel) {
        CBottunGroup = new QButtonGroup(this);
        CBottunGroup->setObjectName(QStringLiteral("CBottunGroup"));
        CBottunGroup->setExclusive(false);
        connect(CBottunGroup, &QButtonGroup::idClicked, this, &frmMain::CBottun_Click);
    }
    for (const layout::ButtonLayout& row : layout::kButtons) {
        if (row.index != layout::kNoIndex && ours(row.box)) {
            CBottunGroup->addButton(CBottun[static_cast<std::size_t>(row.index)], row.index);
        }
    }

    // The mirror rule: every change of a path field updates its variable.
    if (panel) {
        // However the tick changes: a click, a key, or a screen reader's action.
        connect(CBOX_xslt, &QCheckBox::toggled, this, &frmMain::CBOX_xslt_Click);
        connect(TBOX_xslpass, &QLineEdit::textChanged, this,
                [this](const QString& text) { xslpass_ = text; });
    } else {
        connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
        connect(TBOX_csvpass, &QLineEdit::textChanged, this,
                [this](const QString& text) { csvpass_ = text; });
        connect(TBOX_xmlpass, &QLineEdit::textChanged, this,
                [this](const QString& text) { xmlpass_ = text; });
    }

    DescribeControls();

    // Every caption at its given size where it fits its control in the face
    // found here, smaller where it does not; a label's caption clear of the
    // controls stacked above it.
    for (const layout::LabelLayout& row : layout::kKekka) {
        if (ours(row.box)) {
            QLabel* label = Kekka[static_cast<std::size_t>(row.index)];
            FitCaption(label, UncoveredPart(label));
        }
    }
    for (const layout::ButtonLayout& row : layout::kButtons) {
        if (row.index != layout::kNoIndex && ours(row.box)) {
            QPushButton* button = CBottun[static_cast<std::size_t>(row.index)];
            FitCaption(button, {button->text()});
        }
    }
    if (!panel) {
        FitCaption(Command1, {kOpenPanelCaption, kClosePanelCaption});
    }

    SetKeyboardOrder();
}

void frmMain::SetClientWidth(int twips) {
    client_->setFixedSize(TwipsToPixels(twips), TwipsToPixels(layout::kClientHeight));
    layout()->activate();
}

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

void frmMain::closeEvent(QCloseEvent* event) {
    if (services_.unload) {
        services_.unload(*this);
    }
    event->accept();
}

}  // namespace tavren
