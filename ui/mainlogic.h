// SPDX-License-Identifier: MIT
// The decisions of the main window, kept apart from its widgets: the panel
// toggle, the stylesheet-field toggle, the job taken at the convert click, the
// three path choosers over the file dialog seam, and the partner-path rule.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "convert/convertjob.h"
#include "ui/commondialog.h"
#include "ui/jobchoices.h"

namespace tavren {

inline const QString kOpenPanelCaption = QStringLiteral("拡張機能を開く→");
inline const QString kClosePanelCaption = QStringLiteral("拡張機能を閉じる←");

// `extflag`: no value at start, which counts as 0 (panel closed).
using ExtFlag = std::optional<std::int16_t>;

struct PanelState {
    ExtFlag extflag;
    int clientWidth;  // twips, one of the layout's two client widths
    QString caption;  // of Command1
};

// The Click event of Command1: the state after the toggle.
PanelState TogglePanel(const ExtFlag& extflag);

// Whether the option panel is open: `extflag` 1. No value counts as 0.
constexpr bool PanelOpen(const ExtFlag& extflag) {
    return extflag.has_value() && *extflag != 0;
}

// Whether a control of the option panel is shown: only while the panel is
// open, and the stylesheet field and its button only while XSLTを指定する is
// ticked.
constexpr bool PanelControlShown(bool panelOpen, bool stylesheetControl, bool xsltTicked) {
    return panelOpen && (!stylesheetControl || xsltTicked);
}

// The window's values at the moment of the convert click, untrimmed.
struct WindowValues {
    QString csvpass;  // the shared variable, equal to TBOX_csvpass
    QString xmlpass;  // the shared variable, equal to TBOX_xmlpass
    QString roottag;
    QString linetag;
    QString xslpass;  // the text of TBOX_xslpass, shown or not
    bool xslt = false;
    bool header = true;
    JobChoices choices;  // the 設定(&O) menu
};

ConvertJob BuildConvertJob(const WindowValues& values);

// The partner path: every `from` replaced by `to`, exact case, left to right.
// A result equal to the source (no `from` in it) is refused as empty, so an
// output never names its own input.
QString PartnerPath(const QString& source, const QString& from, const QString& to);

enum class PathField { Csv, Xml, Xsl };

// What the choosers need of the window: a field's text, setting a field's text
// (which runs its change handling, the mirror rule, at once) and setting a
// shared path variable.
class IPathFields {
  public:
    virtual ~IPathFields() = default;
    virtual QString Text(PathField field) const = 0;
    virtual void SetText(PathField field, const QString& text) = 0;
    virtual void SetVariable(PathField field, const QString& value) = 0;
};

void csvpassOpen(ICommonDialog& dlgCommonDialog, IPathFields& fields);
void xmlpassOpen(ICommonDialog& dlgCommonDialog, IPathFields& fields);
void xslpassOpen(ICommonDialog& dlgCommonDialog, IPathFields& fields);

}  // namespace tavren
