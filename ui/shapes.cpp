// SPDX-License-Identifier: MIT
#include "ui/shapes.h"

#include <QPainter>
#include <algorithm>

namespace tavren {

Shape::Shape(Kind kind, const QColor& fill, QWidget* parent)
    : QWidget(parent), kind_(kind), fill_(fill) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(fill_);
    if (kind_ == Kind::Rectangle) {
        // The border lies inside the bounds.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(8.0, std::min(bounds.width(), bounds.height()) / 4.0);
    painter.drawRoundedRect(bounds, radius, radius);
}

}  // namespace tavren
