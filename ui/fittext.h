// SPDX-License-Identifier: MIT
// Captions that fit their controls. The layout is fixed in twips, while the
// Japanese faces a desktop may have differ much in width and in line height
// (Noto Sans CJK JP sets a line half again as high as its size, and faces
// without a bold cut are emboldened by a pixel). A caption keeps the size it
// was given where it fits, and is made smaller where not. Fitting is judged
// on the pixels the text paints, as the control paints it.
//
// Qt emboldens a face without a bold cut by a fraction of the size it loads
// the face at. Drawn under a scale (a device pixel ratio of 2, as under
// QT_SCALE_FACTOR=2), it loads the face at the unscaled size and scales the
// outlines, so the emboldening comes out half as strong against the letters
// and bold captions look regular. Captions in such a face are therefore drawn
// at the device's resolution, the face loaded at the size it is painted at.
#pragma once

#include <QFont>
#include <QProxyStyle>
#include <QRect>
#include <QString>
#include <QStringList>

class QLabel;
class QPainter;
class QPushButton;

namespace tavren {

// Draws `text` as a caption with `painter`'s font and pen: as
// QPainter::drawText does, at the device's resolution where the font is a
// bold that Qt emboldens and the painter scales.
void DrawCaptionText(QPainter* painter, const QRect& rect, int flags, const QString& text);

// The application's style, but drawing the texts of labels and buttons as
// DrawCaptionText does. FitCaption gives it to the bold controls it fits.
class CaptionStyle : public QProxyStyle {
    Q_OBJECT
  public:
    // The base style is the application's style at the time of the call.
    explicit CaptionStyle(QObject* parent);

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

// The bounding box of the pixels that `text` paints when drawn in `font` into
// `area` with `flags` (an alignment, Qt::TextWordWrap, Qt::TextShowMnemonic),
// unclipped, as DrawCaptionText paints it at the application's device pixel
// ratio; a null rectangle if it paints none.
QRect TextInk(const QFont& font, const QString& text, const QRect& area, int flags);

// `font` if the ink of `text` drawn into `area` lies within `bounds`, else the
// same face at the largest size, in tenths of a point and not below 6 pt, at
// which it does (6 pt if none does).
QFont FittedFont(const QFont& font, const QString& text, const QRect& area, int flags,
                 const QRect& bounds);

// The rectangle a label draws its text into when set in `font`: inside its
// contents and margin, and inside the indent a framed label takes.
QRect LabelTextArea(const QLabel* label, const QFont& font);

// Fits a label's text into the label inside its border, and inside `within`
// (in the label's coordinates) where given, with its own alignment and
// wrapping. Text aligned to the top whose tallest glyphs reach above the line
// is moved down by the pixels they reach. A bold label gets a CaptionStyle. Call
// it once the label has its place and its style sheet.
void FitCaption(QLabel* label, const QRect& within = {});

// The part of a label that no control stacked above it covers or touches, in
// the label's coordinates: a control that reaches into the label from its
// right cuts it short, a clear pixel before the control.
QRect UncoveredPart(const QLabel* label);

// Fits a push button's captions (all it will show, such as both captions of a
// toggle) into the face inside its two-pixel frame. A bold button without a
// CaptionStyle gets one.
void FitCaption(QPushButton* button, const QStringList& captions);

}  // namespace tavren
