// SPDX-License-Identifier: MIT
#include "ui/fittext.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <functional>

namespace tavren {

QRect TextInk(const QFont& font, const QString& text, const QRect& area, int flags) {
    // Room around the area for ink that runs past it: as far as the text is
    // long, and a line high.
    const QFontMetrics metrics(font);
    const int pad = area.height() + metrics.height() + metrics.horizontalAdvance(text) + 8;
    QImage image(area.size() + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(pad, pad), area.size()), flags | Qt::TextDontClip, text);
    }
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {};
    }
    return QRect(QPoint(left, top), QPoint(right, bottom))
        .translated(area.topLeft() - QPoint(pad, pad));
}

namespace {

// As FittedFont, with the area the text is drawn into depending on the font.
QFont FittedFontIn(const QFont& font, const QString& text,
                   const std::function<QRect(const QFont&)>& area, int flags, const QRect& bounds) {
    const auto fits = [&](int tenths) {
        QFont sized = font;
        sized.setPointSizeF(tenths / 10.0);
        return bounds.contains(TextInk(sized, text, area(sized), flags));
    };
    const int given = qRound(font.pointSizeF() * 10.0);
    if (fits(given)) {
        return font;
    }
    // The largest size that fits, found by halving: the ink grows with the size.
    int low = 60;  // taken when nothing fits
    int high = given;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    QFont fitted = font;
    fitted.setPointSizeF(low / 10.0);
    return fitted;
}

}  // namespace

QFont FittedFont(const QFont& font, const QString& text, const QRect& area, int flags,
                 const QRect& bounds) {
    return FittedFontIn(
        font, text, [&area](const QFont&) { return area; }, flags, bounds);
}

QRect LabelTextArea(const QLabel* label, const QFont& font) {
    const int margin = label->margin();
    QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    // A label with a frame (a style sheet's border gives it one) and no indent
    // of its own is indented by half the width of an "x" in its font, on the
    // sides it is aligned to.
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() != 0) {
        indent = QFontMetrics(font, label).horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    }
    if (indent > 0) {
        const Qt::Alignment align =
            QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        area.adjust((align & Qt::AlignLeft) != 0 ? indent : 0,
                    (align & Qt::AlignTop) != 0 ? indent : 0,
                    (align & Qt::AlignRight) != 0 ? -indent : 0,
                    (align & Qt::AlignBottom) != 0 ? -indent : 0);
    }
    return area;
}

QRect UncoveredPart(const QLabel* label) {
    QRect part = label->rect();
    const QWidget* parent = label->parentWidget();
    if (parent == nullptr) {
        return part;
    }
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(label) + 1; i < siblings.size(); ++i) {
        const auto* control = qobject_cast<const QWidget*>(siblings[i]);
        if (control == nullptr || qobject_cast<const QLabel*>(control) != nullptr) {
            continue;
        }
        const QRect over = control->geometry().translated(-label->pos());
        if (over.adjusted(-1, -1, 1, 1).intersects(part) && over.left() > part.left()) {
            part.setRight(std::min(part.right(), over.left() - 2));
        }
    }
    return part;
}

void FitCaption(QLabel* label, const QRect& within) {
    label->ensurePolished();
    int flags = static_cast<int>(label->alignment());
    if (label->wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    const auto area = [label](const QFont& font) { return LabelTextArea(label, font); };
    // Inside the border: the contents rectangle before any margins of its own.
    QRect bounds = label->contentsRect().marginsAdded(label->contentsMargins());
    if (!within.isNull()) {
        bounds &= within;
    }
    if ((label->alignment() & Qt::AlignTop) != 0) {
        const QRect ink = TextInk(label->font(), label->text(), area(label->font()), flags);
        if (!ink.isNull() && ink.top() < bounds.top()) {
            QMargins margins = label->contentsMargins();
            margins.setTop(margins.top() + bounds.top() - ink.top());
            label->setContentsMargins(margins);
        }
    }
    label->setFont(FittedFontIn(label->font(), label->text(), area, flags, bounds));
}

void FitCaption(QPushButton* button, const QStringList& captions) {
    button->ensurePolished();
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    const QRect area =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QRect face = button->rect().adjusted(2, 2, -2, -2);
    QFont font = button->font();
    for (const QString& caption : captions) {
        font = FittedFont(font, caption, area, Qt::AlignCenter | Qt::TextShowMnemonic, face);
    }
    button->setFont(font);
}

}  // namespace tavren
