// SPDX-License-Identifier: MIT
#include "ui/shapes.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>

namespace tavren {

namespace {

// The accessible view of a widget that holds shapes: its child widgets without
// the shapes, which are decoration and mean nothing to a screen reader.
class ShapeFreeAccessible final : public QAccessibleWidget {
  public:
    explicit ShapeFreeAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    // The count, child() and indexOfChild() all work on the list from Children(), so their indexes
    // agree. With a label, a shape and a button as children, the count is 2 and the button has
    // index 1.
    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        if (index < 0 || index >= children.size()) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) {
            return -1;
        }
        // An object that is no widget casts to null, which is never in the list, so the result is
        // -1, as it is for a shape.
        return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

  private:
    QList<QWidget*> Children() const {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // Child windows such as dialogs are left out as well, since they are not part of this
            // widget's content.
            if (child != nullptr && !child->isWindow() && qobject_cast<Shape*>(child) == nullptr) {
                children.append(child);
            }
        }
        return children;
    }
};

// Qt tries an object's class name and then those of its base classes; null passes the request on.
// Only a widget with a shape directly below it gets the special view.
QAccessibleInterface* ShapeFreeFactory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (className != QLatin1String("QWidget") || widget == nullptr ||
        widget->findChild<Shape*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
        return nullptr;
    }
    return new ShapeFreeAccessible(widget);
}

}  // namespace

Shape::Shape(Kind kind, const QColor& fill, const QColor& border, QWidget* parent)
    : QWidget(parent), kind_(kind), fill_(fill), border_(border) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The first shape built installs the factory; the static keeps later shapes from installing it
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(ShapeFreeFactory);
        return true;
    }();
    (void)installed;
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(border_, 1));
    painter.setBrush(fill_);
    if (kind_ == Kind::Rectangle) {
        // The border lies inside the bounds.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel line on whole pixels, so antialiasing does not
    // smear its straight sides.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At most 8, and less for small shapes: a height of 20 gives bounds of 19 and a radius of
    // 4.75.
    const qreal radius = std::min<qreal>(8.0, std::min(bounds.width(), bounds.height()) / 4.0);
    painter.drawRoundedRect(bounds, radius, radius);
}

}  // namespace tavren
