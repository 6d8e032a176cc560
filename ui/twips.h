// SPDX-License-Identifier: MIT
// Window layouts are measured in twips: 1/1440 of a logical inch, 15 twips to
// a logical pixel. Qt's device pixel ratio scales logical pixels on dense
// screens, so converting at 15 is enough here.
#pragma once

#include <QRect>
#include <QWidget>

namespace tavren {

inline constexpr int kTwipsPerPixel = 15;

// A length in twips to whole logical pixels, rounded to the nearest.
constexpr int TwipsToPixels(int twips) {
    return (twips >= 0 ? twips + kTwipsPerPixel / 2 : twips - kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// A rectangle given as left, top, width and height in twips. Its edges are
// rounded, not its size, so neighbouring controls keep their distances.
inline QRect TwipsRect(int left, int top, int width, int height) {
    const int x0 = TwipsToPixels(left);
    const int y0 = TwipsToPixels(top);
    const int x1 = TwipsToPixels(left + width);
    const int y1 = TwipsToPixels(top + height);
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Puts a control at its place in the layout, given in twips.
inline void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(TwipsRect(left, top, width, height));
}

// A place in the layout: left, top, width and height in twips.
struct TwipsBox {
    int left;
    int top;
    int width;
    int height;
};

inline void Place(QWidget* widget, const TwipsBox& box) {
    Place(widget, box.left, box.top, box.width, box.height);
}

}  // namespace tavren
