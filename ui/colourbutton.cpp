// SPDX-License-Identifier: MIT
#include "ui/colourbutton.h"

#include <qdrawutil.h>

#include <QPainter>
#include <QPen>
#include <QStyleOption>

namespace tavren {

// Paints a push button's bevel itself and passes other elements on to CaptionStyle. The bevel is
// drawn through drawPrimitive, so the panel looks the same whichever of the two calls asks for it,
// and the focus rectangle goes on top.
ColourButtonStyle::ColourButtonStyle(QObject* parent) : CaptionStyle(parent) {}

void ColourButtonStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                      QPainter* painter, const QWidget* widget) const {
    if (element != PE_PanelButtonCommand) {
        CaptionStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // State_On counts as pressed, so a checked button stays sunken.
    const bool down = (option->state & (State_Sunken | State_On)) != 0;
    const QBrush face = option->palette.brush(QPalette::Button);
    // Two-pixel frame: light and dark edges, the face flat in the button's colour.
    qDrawWinButton(painter, option->rect, option->palette, down, &face);
}

void ColourButtonStyle::drawControl(ControlElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (element != CE_PushButtonBevel) {
        CaptionStyle::drawControl(element, option, painter, widget);
        return;
    }
    drawPrimitive(PE_PanelButtonCommand, option, painter, widget);
    if ((option->state & State_HasFocus) != 0) {
        painter->save();
        QPen pen(option->palette.color(QPalette::ButtonText));
        pen.setStyle(Qt::DotLine);
        pen.setWidth(1);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, hence -5
        // against 4: on an 80-pixel button it covers 4 to 75, leaving four pixels on each side.
        painter->drawRect(option->rect.adjusted(4, 4, -5, -5));
        painter->restore();
    }
}

}  // namespace tavren
