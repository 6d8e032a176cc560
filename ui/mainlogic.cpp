// SPDX-License-Identifier: MIT
#include "ui/mainlogic.h"

#include "convert/partnerpath.h"
#include "ui/frmmainlayout.h"

namespace tavren {

// Holds the main window's choices as plain functions over values and two interfaces, so that no
// widget is needed to run them. TogglePanel and BuildConvertJob turn a snapshot of the window into
// a new state or a job and change nothing themselves. The three path choosers set up the dialog,
// show it, and write a confirmed name to the shared variable and then to the field. The CSV and
// XML choosers then pass through FillPartner, which offers a derived name for the other of the two
// fields.
PanelState TogglePanel(const ExtFlag& extflag) {
    if (!PanelOpen(extflag)) {
        return {std::int16_t{1}, layout::kClientWidthOpen, kClosePanelCaption};
    }
    return {std::int16_t{0}, layout::kClientWidthClosed, kOpenPanelCaption};
}

ConvertJob BuildConvertJob(const WindowValues& values) {
    ConvertJob job;
    job.csvpass = values.csvpass.toStdString();
    job.xmlpass = values.xmlpass.toStdString();
    job.roottag = values.roottag.toStdString();
    job.linetag = values.linetag.toStdString();
    job.xslpass = values.xslpass.toStdString();
    job.xslt = values.xslt;
    job.header = values.header;
    // Sets the job's encoding and each field listed in kSwitchChoices, so a switch that is off is
    // written as false too.
    ApplyChoices(values.choices, job);
    return job;
}

QString PartnerPath(const QString& source, const QString& from, const QString& to) {
    return QString::fromStdString(
        DistinctPartnerPath(source.toStdString(), from.toStdString(), to.toStdString()));
}

namespace {

inline const QString kOpenTitle = QStringLiteral("開く");
inline const QString kSaveTitle = QStringLiteral("結果保存");

// Fills the partner field from the field just chosen, only while it is empty.
void FillPartner(IPathFields& fields, PathField source, PathField partner, const QString& from,
                 const QString& to) {
    // A name already in the partner field is kept, even when it no longer matches the file just
    // chosen.
    if (!fields.Text(partner).isEmpty()) {
        return;
    }
    const QString derived = PartnerPath(fields.Text(source), from, to);
    // Empty means no partner could be derived: "out.XML" holds no ".xml" in exact case, so the CSV
    // field stays empty.
    if (!derived.isEmpty()) {
        // Only the text is set here; the partner's shared variable follows through the field's
        // change handling.
        fields.SetText(partner, derived);
    }
}

// The save choosers: from the title on, any failure of the dialog, a cancel
// included, ends the chooser silently with nothing changed.
bool ShowSaveChooser(ICommonDialog& dlg, const QString& filter, QString& chosen) {
    dlg.SetDialogTitle(kSaveTitle);
    dlg.SetCancelError(true);
    dlg.SetFilter(filter);
    if (dlg.Show(DialogVariant::Save) != DialogResult::Confirmed) {
        return false;
    }
    chosen = dlg.FileName();
    // On false, `chosen` may have been overwritten with an empty name, so callers must not use it.
    return !chosen.isEmpty();
}

}  // namespace

void csvpassOpen(ICommonDialog& dlgCommonDialog, IPathFields& fields) {
    dlgCommonDialog.SetDialogTitle(kOpenTitle);
    dlgCommonDialog.SetCancelError(false);
    dlgCommonDialog.SetFilter(QStringLiteral("データファイル (*.csv)|*.csv"));
    // A cancel, a failure of the dialog and an empty name all end here.
    if (dlgCommonDialog.Show(DialogVariant::Open) != DialogResult::Confirmed) {
        return;
    }
    const QString chosen = dlgCommonDialog.FileName();
    if (chosen.isEmpty()) {
        return;
    }
    fields.SetVariable(PathField::Csv, chosen);
    // Must come before FillPartner, which reads the source path back from this field.
    fields.SetText(PathField::Csv, chosen);
    FillPartner(fields, PathField::Csv, PathField::Xml, QStringLiteral(".csv"),
                QStringLiteral(".xml"));
}

void xmlpassOpen(ICommonDialog& dlgCommonDialog, IPathFields& fields) {
    QString chosen;
    if (!ShowSaveChooser(dlgCommonDialog, QStringLiteral("データファイル (*.xml)|*.xml"), chosen)) {
        return;
    }
    fields.SetVariable(PathField::Xml, chosen);
    fields.SetText(PathField::Xml, chosen);
    FillPartner(fields, PathField::Xml, PathField::Csv, QStringLiteral(".xml"),
                QStringLiteral(".csv"));
}

void xslpassOpen(ICommonDialog& dlgCommonDialog, IPathFields& fields) {
    QString chosen;
    if (!ShowSaveChooser(dlgCommonDialog, QStringLiteral("データファイル (*.xsl)|*.xsl"), chosen)) {
        return;
    }
    // No partner is derived for a stylesheet, so the other two fields stay as they are.
    fields.SetVariable(PathField::Xsl, chosen);
    fields.SetText(PathField::Xsl, chosen);
}

}  // namespace tavren
