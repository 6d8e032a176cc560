// SPDX-License-Identifier: MIT
#include "ui/frmmain.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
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
    // Stores the reference and nothing more: frmMain makes this object in its initialiser list,
    // before its controls exist, so the boxes are looked up at each call.
    explicit Fields(frmMain& window) : window_(window) {}

    QString Text(PathField field) const override { return Box(field)->text(); }
    void SetText(PathField field, const QString& text) override { Box(field)->setText(text); }
    // Writes the variable alone. The box keeps its text, so the two can differ until that text
    // next changes.
    void SetVariable(PathField field, const QString& value) override { Variable(field) = value; }

  private:
    // The Xsl box exists only after MakePanel; CBottun_Click runs that before it hands these
    // fields to a chooser.
    DropLineEdit* Box(PathField field) const {
        switch (field) {
            case PathField::Csv:
                return window_.TBOX_csvpass;
            case PathField::Xml:
                return window_.TBOX_xmlpass;
            case PathField::Xsl:
                return window_.TBOX_xslpass;
        }
        // Reached only by a value that none of the cases names.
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

frmMain::frmMain(MainServices services, QWidget* parent, WindowMaking making)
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
    if (making == WindowMaking::Whole) {
        FitCaptions(false);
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
    // The list holds bare pointers, so the entry has to go before the object does.
    Forms::Remove(this);
}

namespace {

// Keeps the alpha of the table's value, which QColor's constructor from a QRgb would replace with
// full opacity.
QColor Colour(QRgb rgb) {
    return QColor::fromRgba(rgb);
}

// The object name of a control: its name, and its index in brackets when it
// is one of a control array.
QString ControlName(const char* name, int index) {
    const QString base = QString::fromLatin1(name);
    // For example, "Kekka" with index 2 gives "Kekka(2)", while "Command1" with kNoIndex stays
    // "Command1".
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
    // gradient would bleach it nearly to the plain buttons' grey. Made with
    // the first of them (the option panel has none).
    ColourButtonStyle* colourStyle = nullptr;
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
            if (colourStyle == nullptr) {
                colourStyle = new ColourButtonStyle(this);
            }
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
    SetKeyboardOrder();
    if (panel) {
        FitCaptions(true);
    }
}

void frmMain::FitCaptions(bool panel) {
    const auto ours = [panel](const TwipsBox& box) { return layout::InOptionPanel(box) == panel; };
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
        captionsFitted_ = true;
    }
}

void frmMain::setVisible(bool visible) {
    QMainWindow::setVisible(visible);
    // Shown, the window is on its way to the window manager, which maps it
    // while the captions are fitted here; its first exposure draws them.
    if (visible && !captionsFitted_) {
        FitCaptions(false);
    }
}

// Opens or closes the option panel by changing the client's width; the height stays constant, and
// the panel's controls are not hidden but lie beyond the edge.
void frmMain::SetClientWidth(int twips) {
    client_->setFixedSize(TwipsToPixels(twips), TwipsToPixels(layout::kClientHeight));
    // Applies the new size at once instead of when the event loop next handles the layout request.
    layout()->activate();
}

}  // namespace tavren
