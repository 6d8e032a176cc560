// SPDX-License-Identifier: MIT
// Captions that fit their controls. The layout is fixed in twips, while the
// Japanese faces a desktop may have differ much in width and in line height
// (Noto Sans CJK JP sets a line half again as high as its size, and faces
// without a bold cut are emboldened by a pixel). A caption keeps the size it
// was given where it fits, and is made smaller where not. Fitting is judged
// on the pixels the text paints, as the control paints it.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;

namespace tavren {

// The bounding box of the pixels that `text` paints when drawn in `font` into
// `area` with `flags` (an alignment, Qt::TextWordWrap, Qt::TextShowMnemonic),
// unclipped; a null rectangle if it paints none.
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
// is moved down by the pixels they reach. Call it once the label has its place
// and its style.
void FitCaption(QLabel* label, const QRect& within = {});

// The part of a label that no control stacked above it covers or touches, in
// the label's coordinates: a control that reaches into the label from its
// right cuts it short, a clear pixel before the control.
QRect UncoveredPart(const QLabel* label);

// Fits a push button's captions (all it will show, such as both captions of a
// toggle) into the face inside its two-pixel frame.
void FitCaption(QPushButton* button, const QStringList& captions);

}  // namespace tavren
