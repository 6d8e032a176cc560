// SPDX-License-Identifier: MIT
#include "ui/fittext.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <functional>

namespace tavren {

namespace {

// Whether Qt emboldens `font` itself: it asks for bold, and the face it gets
// has no cut of bold weight.
bool EmboldenedByQt(const QFont& font) {
    if (!font.bold()) {
        return false;
    }
    const QString family = QFontInfo(font).family();
    const QStringList styles = QFontDatabase::styles(family);
    return std::none_of(styles.begin(), styles.end(), [&family](const QString& style) {
        return QFontDatabase::weight(family, style) >= QFont::Bold;
    });
}

// The scale at which `painter` draws a caption in its font at the device's
// resolution: the scale of its device transform where it scales both ways
// alike and the font is emboldened by Qt, else 1.
qreal CaptionScale(const QPainter* painter) {
    const QTransform device = painter->deviceTransform();
    const qreal scale = device.m11();
    if (device.type() > QTransform::TxScale || scale <= 1.0 ||
        !qFuzzyCompare(scale, device.m22()) || !EmboldenedByQt(painter->font())) {
        return 1.0;
    }
    return scale;
}

// While it lives, `painter` draws unscaled at the device's resolution, in its
// font made `scale` times as large: a rectangle is scaled by At().
class AtDeviceResolution {
  public:
    AtDeviceResolution(QPainter* painter, qreal scale) : painter_(painter), scale_(scale) {
        if (scale_ == 1.0) {
            return;
        }
        painter_->save();
        painter_->setWorldTransform(QTransform::fromScale(1.0 / scale_, 1.0 / scale_) *
                                    painter_->worldTransform());
        QFont font = painter_->font();
        if (font.pointSizeF() > 0) {
            font.setPointSizeF(font.pointSizeF() * scale_);
        } else {
            font.setPixelSize(qRound(font.pixelSize() * scale_));
        }
        painter_->setFont(font);
    }
    ~AtDeviceResolution() {
        if (scale_ != 1.0) {
            painter_->restore();
        }
    }
    AtDeviceResolution(const AtDeviceResolution&) = delete;
    AtDeviceResolution& operator=(const AtDeviceResolution&) = delete;

    [[nodiscard]] QRect At(const QRect& rect) const {
        if (scale_ == 1.0) {
            return rect;
        }
        const QPoint topLeft(qRound(rect.x() * scale_), qRound(rect.y() * scale_));
        return {topLeft, QSize(qRound(rect.width() * scale_), qRound(rect.height() * scale_))};
    }

  private:
    QPainter* painter_;
    qreal scale_;
};

}  // namespace

void DrawCaptionText(QPainter* painter, const QRect& rect, int flags, const QString& text) {
    const AtDeviceResolution device(painter, CaptionScale(painter));
    painter->drawText(device.At(rect), flags, text);
}

CaptionStyle::CaptionStyle(QObject* parent)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
    setParent(parent);
}

void CaptionStyle::drawItemText(QPainter* painter, const QRect& rect, int flags,
                                const QPalette& palette, bool enabled, const QString& text,
                                QPalette::ColorRole textRole) const {
    const AtDeviceResolution device(painter, CaptionScale(painter));
    QProxyStyle::drawItemText(painter, device.At(rect), flags, palette, enabled, text, textRole);
}

namespace {

// The box of the device pixels that `text` paints in `font` into `area` with
// `flags`, unclipped, drawn at `ratio` into a transparent picture that covers
// `room` (logical pixels); null if it paints none. `edge` is set if the ink
// reaches the picture's edge, and so may run past it.
QRect InkIn(const QFont& font, const QString& text, const QRect& area, int flags, qreal ratio,
            const QRect& room, bool* edge) {
    QImage image(QSize(qCeil(room.width() * ratio), qCeil(room.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(-room.topLeft());
        painter.setFont(font);
        painter.setPen(Qt::black);
        DrawCaptionText(&painter, area, flags | Qt::TextDontClip, text);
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
        *edge = false;
        return {};
    }
    *edge = left == 0 || top == 0 || right == image.width() - 1 || bottom == image.height() - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

QRect TextInk(const QFont& font, const QString& text, const QRect& area, int flags) {
    const auto* application = qobject_cast<const QGuiApplication*>(QCoreApplication::instance());
    const qreal ratio = application != nullptr ? application->devicePixelRatio() : 1.0;
    // First drawn into a picture of the box its lines take with a line's room
    // around it; where the ink reaches that picture's edge, again with room
    // around the area for any ink that runs past it: as far as the text is
    // long, and a line high.
    const QFontMetrics metrics(font);
    const int line = metrics.height() + 2;
    QRect room = metrics.boundingRect(area, flags, text).adjusted(-line, -line, line, line);
    bool edge = false;
    QRect ink = InkIn(font, text, area, flags, ratio, room, &edge);
    if (edge) {
        const int pad = area.height() + metrics.height() + metrics.horizontalAdvance(text) + 8;
        room = area.adjusted(-pad, -pad, pad, pad);
        ink = InkIn(font, text, area, flags, ratio, room, &edge);
    }
    if (ink.isNull()) {
        return {};
    }
    // The logical pixels holding the device pixels painted.
    const auto logical = [ratio](int pixel) { return static_cast<int>(std::floor(pixel / ratio)); };
    return QRect(QPoint(logical(ink.left()), logical(ink.top())),
                 QPoint(logical(ink.right()), logical(ink.bottom())))
        .translated(room.topLeft());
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

namespace {

// Gives a bold `control` a CaptionStyle of its window unless its style is
// one; others keep the application's style.
void UseCaptionStyle(QWidget* control) {
    if (!control->font().bold() || qobject_cast<const CaptionStyle*>(control->style()) != nullptr) {
        return;
    }
    QWidget* window = control->window();
    auto* style = window->findChild<CaptionStyle*>(QString(), Qt::FindDirectChildrenOnly);
    if (style == nullptr) {
        style = new CaptionStyle(window);
    }
    control->setStyle(style);
}

}  // namespace

void FitCaption(QLabel* label, const QRect& within) {
    UseCaptionStyle(label);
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
    UseCaptionStyle(button);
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
