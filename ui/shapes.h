// SPDX-License-Identifier: MIT
// The painted shapes of the main window: filled rectangles and rounded
// rectangles with a one-line border in a colour of their own. They take no
// input; clicks fall through to what lies beneath.
#pragma once

#include <QColor>
#include <QWidget>

namespace tavren {

class Shape final : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Rectangle, RoundedRectangle };

    Shape(Kind kind, const QColor& fill, const QColor& border, QWidget* parent);

    Kind kind() const { return kind_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Kind kind_;
    QColor fill_;
    QColor border_;
};

}  // namespace tavren
