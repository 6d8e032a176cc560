// SPDX-License-Identifier: MIT
// The layout of frmAbout in one place: the client area, the icon, one table
// for the labels and one for the buttons with their places in twips, and the
// two engraved lines. The dialog makes its controls from these tables in
// their order, which is also the stacking order, bottom to top.
#pragma once

#include <QRgb>
#include <Qt>
#include <array>

#include "ui/twips.h"

namespace tavren::aboutlayout {

// The client area, and its top-left corner's distance from the screen's.
inline constexpr int kClientWidth = 5040;
inline constexpr int kClientHeight = 3012;
inline constexpr int kClientLeft = 336;
inline constexpr int kClientTop = 720;

// picIcon: the application's icon on grey, fitted to its picture.
inline constexpr const char* kIconName = "picIcon";
inline constexpr QRgb kIconBackground = 0xFFC0C0C0;
inline constexpr TwipsBox kIconBox{360, 240, 432, 432};

// The labels, opaque in the dialog's face colour over the lines. A point size
// of 0 is the dialog's own face. The version label's text is the project's
// version as major.minor (tavren-convert --version prints it in full).
struct AboutLabel {
    const char* name;
    const char* text;  // null: the version line
    double pointSize;
    bool bold;
    bool italic;
    QRgb colour;
    Qt::Alignment alignment;
    bool wraps;
    TwipsBox box;
};
inline constexpr Qt::Alignment kTopLeft = Qt::AlignLeft | Qt::AlignTop;
inline constexpr std::array<AboutLabel, 4> kLabels{{
    {"Label1", "Tavren", 20.4, true, true, 0xFF0000FF, kTopLeft, false, {1560, 240, 1812, 492}},
    {"VTitle1",
     nullptr,
     12.0,
     true,
     false,
     0xFFFF0000,
     Qt::AlignHCenter | Qt::AlignTop,
     false,
     {1560, 840, 1572, 252}},
    {"VTitle2",
     "Shift-JIS の CSV を XML に変換するツール",
     12.0,
     true,
     false,
     0xFF000000,
     kTopLeft,
     false,
     {240, 1320, 4452, 492}},
    {"Label2",
     "Copyright (C) 2026 Tavren の開発者。\n本ソフトウェアは無保証です。",
     0,
     false,
     false,
     0xFF000000,
     kTopLeft,
     true,
     {240, 2160, 3132, 828}},
}};

// The buttons: OK, the default and cancel button, and the system information.
struct AboutButton {
    const char* name;
    const char* caption;
    TwipsBox box;
};
inline constexpr std::array<AboutButton, 2> kButtons{{
    {"cmdOK", "OK", {3480, 2148, 1467, 345}},
    {"cmdSysInfo", "ｼｽﾃﾑ情報(&S)...", {3480, 2592, 1452, 345}},
}};

// Line1: a light line under a dark one, engraved. Line1(0) runs past the
// client area's right edge and is cut off there.
struct AboutLine {
    int x1, y, x2, width;
    QRgb colour;
};
inline constexpr std::array<AboutLine, 2> kLine1{{
    {240, 2445, 5657, 2, 0xFFFFFFFF},
    {228, 1956, 4920, 1, 0xFF808080},
}};

}  // namespace tavren::aboutlayout
