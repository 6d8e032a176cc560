// SPDX-License-Identifier: MIT
#include "ui/frmmain.h"

#include <QAction>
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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ui/colourbutton.h"
#include "ui/forms.h"
#include "ui/japanesefont.h"
#include "ui/pathfield.h"
#include "ui/shapes.h"
#include "ui/taskbar.h"
#include "ui/twips.h"

// The resources of this static library (the window icon) are kept by the
// linker only when initialised by name, outside any namespace.
static void InitUiResources() {
    Q_INIT_RESOURCE(ui);
}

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
                return window_.csvpass;
            case PathField::Xml:
                return window_.xmlpass;
            case PathField::Xsl:
                return window_.xslpass;
        }
        return window_.xslpass;
    }

    frmMain& window_;
};

frmMain::frmMain(MainServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      fields_(std::make_unique<Fields>(*this)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kAppTitle);
    InitUiResources();
    setWindowIcon(QIcon(QStringLiteral(":/tavren/tavren-32.png")));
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
    dlgCommonDialog = commonDialog_.get();

    BuildMenu();
    BuildControls();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    SetClientWidth(kClientWidthClosed);

    CBottun[0]->setFocus(Qt::OtherFocusReason);
    // No task-bar button, asked for once the window is mapped, so that the
    // window manager gives the new window the focus as to any other.
    KeepOffTaskbar(this);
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

void frmMain::BuildControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    setCentralWidget(client_);

    const QString borderColour = QApplication::palette().color(QPalette::WindowText).name();
    const auto makeLabel = [&](int index, const QString& text, const char* background,
                               bool border) {
        auto* label = new QLabel(text, client_);
        label->setObjectName(QStringLiteral("Kekka(%1)").arg(index));
        label->setFont(JapaneseFont(10.2, true));
        label->setStyleSheet(
            QStringLiteral(
                "QLabel { color: #0000FF; background: %1; border: %2; padding-left: 1px; }")
                .arg(
                    background == nullptr ? QStringLiteral("transparent")
                                          : QString::fromLatin1(background),
                    border ? QStringLiteral("1px solid ") + borderColour : QStringLiteral("none")));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        Kekka[static_cast<std::size_t>(index)] = label;
        return label;
    };
    const auto makeShape1 = [&](int index, const char* fill) {
        auto* shape = new Shape(Shape::Kind::Rectangle, QColor(QString::fromLatin1(fill)), client_);
        shape->setObjectName(QStringLiteral("Shape1(%1)").arg(index));
        Shape1[static_cast<std::size_t>(index)] = shape;
        return shape;
    };
    const auto makeShape2 = [&](int index, const char* fill) {
        auto* shape =
            new Shape(Shape::Kind::RoundedRectangle, QColor(QString::fromLatin1(fill)), client_);
        shape->setObjectName(QStringLiteral("Shape2(%1)").arg(index));
        Shape2[static_cast<std::size_t>(index)] = shape;
        return shape;
    };
    const auto makeBox = [&](const char* name, const QString& text, bool acceptsFiles) {
        auto* box = new DropLineEdit(acceptsFiles, client_);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaxLength(std::numeric_limits<int>::max());  // no limit of its own
        box->setText(text);
        return box;
    };
    const auto makeButton = [&](const QString& name, const QString& text) {
        auto* button = new QPushButton(text, client_);
        button->setObjectName(name);
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    };
    const auto colourBackground = [](QWidget* widget, QPalette::ColorRole role, const char* rgb) {
        QPalette palette = widget->palette();
        palette.setColor(role, QColor(QString::fromLatin1(rgb)));
        widget->setPalette(palette);
    };

    // Stacking, bottom to top, follows the order of creation: the panel
    // rectangles, the rounded rectangles, the labels, then the input controls.
    Place(makeShape1(0, "#E0E0E0"), 48, 120, 4044, 2532);
    Place(makeShape1(1, "#C0C0C0"), 4200, 120, 2496, 2532);

    Place(makeShape2(0, "#C0FFFF"), 120, 360, 3852, 612);
    Place(makeShape2(1, "#C0C0FF"), 120, 1200, 3852, 612);
    Place(makeShape2(2, "#FFFFC0"), 4260, 300, 2292, 372);
    Place(makeShape2(4, "#FFE0C0"), 4260, 740, 2292, 372);
    Place(makeShape2(5, "#C0FFC0"), 4260, 1200, 2292, 492);
    Place(makeShape2(3, "#FFC0FF"), 4250, 1920, 2412, 612);

    Place(makeLabel(0, QStringLiteral("読み込むCSVデータ"), "#C0FFFF", true), 240, 240, 1932, 252);
    Place(makeLabel(1, QStringLiteral("出力するXMLデータ"), "#C0C0FF", true), 240, 1080, 1932, 252);
    Place(makeLabel(3, QStringLiteral("ルートタグ名"), nullptr, false), 4320, 360, 1332, 252);
    Place(makeLabel(4, QStringLiteral("各行のタグ名"), nullptr, false), 4320, 800, 1332, 252);
    // Two lines of the default face must fit the label's 372 twips: the
    // lines are set at 90 % (the IPA faces space them 13 px apart at 9 pt).
    QLabel* headerLabel = makeLabel(
        5,
        QStringLiteral(
            "<div style=\"line-height: 90%\">CSVファイルの１行目をヘッダ（タグ名）にする</div>"),
        nullptr, false);
    headerLabel->setTextFormat(Qt::RichText);
    headerLabel->setFont(font());
    headerLabel->setWordWrap(true);
    headerLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(headerLabel, 4320, 1260, 1812, 372);
    Place(makeLabel(2, QStringLiteral(" XSLTを指定する"), "#FFC0FF", true), 4320, 1800, 1692, 252);

    TBOX_csvpass = makeBox("TBOX_csvpass", QString(), true);
    Place(TBOX_csvpass, 240, 600, 2892, 264);
    TBOX_xmlpass = makeBox("TBOX_xmlpass", QString(), true);
    Place(TBOX_xmlpass, 240, 1440, 2892, 264);
    TBOX_roottag = makeBox("TBOX_roottag", QStringLiteral("root"), false);
    Place(TBOX_roottag, 5640, 360, 852, 264);
    TBOX_linetag = makeBox("TBOX_linetag", QStringLiteral("line"), false);
    Place(TBOX_linetag, 5640, 800, 852, 264);
    TBOX_xslpass = makeBox("TBOX_xslpass", QStringLiteral("*.xsl"), true);
    Place(TBOX_xslpass, 4320, 2160, 1572, 264);

    const QString browse = QStringLiteral("参照");
    CBottun[0] = makeButton(QStringLiteral("CBottun(0)"), browse);
    Place(CBottun[0], 3240, 480, 612, 372);
    CBottun[1] = makeButton(QStringLiteral("CBottun(1)"), browse);
    Place(CBottun[1], 3240, 1320, 612, 372);
    CBottun[2] = makeButton(QStringLiteral("CBottun(2)"), QStringLiteral("変換する"));
    CBottun[2]->setFont(JapaneseFont(12.0, true));
    // The two coloured buttons are drawn flat in their colour; the style's own
    // gradient would bleach it nearly to the plain buttons' grey.
    auto* colourStyle = new ColourButtonStyle(this);
    colourBackground(CBottun[2], QPalette::Button, "#C0C0FF");
    CBottun[2]->setStyle(colourStyle);
    Place(CBottun[2], 600, 1980, 1215, 495);
    CBottun[3] = makeButton(QStringLiteral("CBottun(3)"), browse);
    Place(CBottun[3], 6000, 2160, 612, 252);

    Command1 = makeButton(QStringLiteral("Command1"), kOpenPanelCaption);
    colourBackground(Command1, QPalette::Button, "#E0E0E0");
    Command1->setStyle(colourStyle);
    Place(Command1, 2280, 2040, 1692, 372);

    CBOX_header = new QCheckBox(client_);
    CBOX_header->setObjectName(QStringLiteral("CBOX_header"));
    CBOX_header->setChecked(true);
    CBOX_header->setAutoFillBackground(true);
    // A check box fills its background from the Button role.
    colourBackground(CBOX_header, QPalette::Button, "#C0FFFF");
    Place(CBOX_header, 6240, 1320, 252, 252);

    CBOX_xslt = new QCheckBox(client_);
    CBOX_xslt->setObjectName(QStringLiteral("CBOX_xslt"));
    CBOX_xslt->setChecked(false);
    CBOX_xslt->setAutoFillBackground(true);
    colourBackground(CBOX_xslt, QPalette::Button, "#C0C0C0");
    Place(CBOX_xslt, 6120, 1800, 252, 252);

    TBOX_xslpass->hide();
    CBottun[3]->hide();

    // One control array: the handler receives the index.
    CBottunGroup = new QButtonGroup(this);
    CBottunGroup->setObjectName(QStringLiteral("CBottunGroup"));
    CBottunGroup->setExclusive(false);
    for (int i = 0; i < 4; ++i) {
        CBottunGroup->addButton(CBottun[static_cast<std::size_t>(i)], i);
    }
    connect(CBottunGroup, &QButtonGroup::idClicked, this, &frmMain::CBottun_Click);
    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    connect(CBOX_xslt, &QCheckBox::clicked, this, &frmMain::CBOX_xslt_Click);

    // The mirror rule: every change of a path field updates its variable.
    connect(TBOX_csvpass, &QLineEdit::textChanged, this,
            [this](const QString& text) { csvpass = text; });
    connect(TBOX_xmlpass, &QLineEdit::textChanged, this,
            [this](const QString& text) { xmlpass = text; });
    connect(TBOX_xslpass, &QLineEdit::textChanged, this,
            [this](const QString& text) { xslpass = text; });

    // Names and descriptions for screen readers. The fields are named by the
    // label over them, the three 参照 buttons by what they choose.
    const auto describe = [](QWidget* widget, const QString& name, const QString& description) {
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

    // Keyboard order; hidden controls are skipped by the toolkit.
    const std::array<QWidget*, 12> order{CBottun[0],   CBottun[1],   CBottun[2],   TBOX_csvpass,
                                         TBOX_xmlpass, TBOX_roottag, TBOX_linetag, Command1,
                                         CBOX_header,  CBOX_xslt,    TBOX_xslpass, CBottun[3]};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

void frmMain::SetClientWidth(int twips) {
    client_->setFixedSize(TwipsToPixels(twips), TwipsToPixels(kClientHeight));
    layout()->activate();
}

void frmMain::CBottun_Click(int index) {
    // Without a file dialog the choosers do nothing, and without a conversion
    // neither does 変換する.
    if (index == 2 ? !services_.convert : dlgCommonDialog == nullptr) {
        return;
    }
    switch (index) {
        case 0:
            csvpassOpen(*dlgCommonDialog, *fields_);
            break;
        case 1:
            xmlpassOpen(*dlgCommonDialog, *fields_);
            break;
        case 2: {
            WindowValues values;
            values.csvpass = csvpass.value_or(QString());
            values.xmlpass = xmlpass.value_or(QString());
            values.roottag = TBOX_roottag->text();
            values.linetag = TBOX_linetag->text();
            values.xslpass = TBOX_xslpass->text();
            values.xslt = CBOX_xslt->isChecked();
            values.header = CBOX_header->isChecked();
            services_.convert(BuildConvertJob(values), [this](const std::string& text, Outcome) {
                ShowConversionMessage(text);
            });
            break;
        }
        case 3:
            xslpassOpen(*dlgCommonDialog, *fields_);
            break;
        default:
            break;
    }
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
    const PanelState next = TogglePanel(extflag);
    extflag = next.extflag;
    SetClientWidth(next.clientWidth);
    Command1->setText(next.caption);
}

void frmMain::CBOX_xslt_Click() {
    const bool show = ToggleStylesheetField(TBOX_xslpass->isVisibleTo(client_));
    TBOX_xslpass->setVisible(show);
    CBottun[3]->setVisible(show);
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (services_.unload) {
        services_.unload(*this);
    }
    event->accept();
}

}  // namespace tavren
