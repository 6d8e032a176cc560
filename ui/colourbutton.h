// SPDX-License-Identifier: MIT
// A push button look that shows the button's background colour: the face is
// filled flat with the palette's Button colour inside a classic raised frame,
// sunken while pressed, with a dotted focus rectangle. Everything else is
// drawn by the application's style, the caption as captions are.
#pragma once

#include "ui/fittext.h"

namespace tavren {

class ColourButtonStyle final : public CaptionStyle {
    Q_OBJECT
  public:
    // The base style is the application's style at the time of the call.
    explicit ColourButtonStyle(QObject* parent);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

}  // namespace tavren
