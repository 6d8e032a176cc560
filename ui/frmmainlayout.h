// SPDX-License-Identifier: MIT
// The layout of frmMain in one place: the client area, the colours, and one
// table per kind of control with its place in twips. The window makes its
// controls from these tables in their order, which is also the stacking
// order, bottom to top: the panel rectangles, the rounded rectangles, the
// labels, then the input controls.
#pragma once

#include <QRgb>
#include <array>

#include "ui/twips.h"

namespace tavren::layout {

// The client area below the menu bar: the width with the option panel closed
// and open, and the height.
inline constexpr int kClientWidthClosed = 4152;
inline constexpr int kClientWidthOpen = 6780;
inline constexpr int kClientHeight = 2748;

// A control of the option panel: it stands right of the client area's closed
// width, out of sight until the panel is opened.
constexpr bool InOptionPanel(const TwipsBox& box) {
    return box.left >= kClientWidthClosed;
}

// The colours of the window.
inline constexpr QRgb kNoColour = 0x00000000;  // transparent; a plain control
inline constexpr QRgb kLightGrey = 0xFFE0E0E0;
inline constexpr QRgb kSilver = 0xFFC0C0C0;
inline constexpr QRgb kLightCyan = 0xFFC0FFFF;
inline constexpr QRgb kLavender = 0xFFC0C0FF;
inline constexpr QRgb kLightYellow = 0xFFFFFFC0;
inline constexpr QRgb kPeach = 0xFFFFE0C0;
inline constexpr QRgb kLightGreen = 0xFFC0FFC0;
inline constexpr QRgb kPink = 0xFFFFC0FF;
inline constexpr QRgb kLabelText = 0xFF0000FF;  // blue
// The frames of the shapes and framed labels, and the captions of the coloured
// buttons: black, as on a light desktop, whatever the desktop's theme, since
// the colours they are drawn on are fixed.
inline constexpr QRgb kFrameColour = 0xFF000000;

// A control that is not one of a control array.
inline constexpr int kNoIndex = -1;

// Shape1: the two panels, filled rectangles.
struct ShapeLayout {
    int index;
    QRgb fill;
    TwipsBox box;
};
inline constexpr std::array<ShapeLayout, 2> kShape1{{
    {0, kLightGrey, {48, 120, 4044, 2532}},
    {1, kSilver, {4200, 120, 2496, 2532}},
}};

// Shape2: the rounded rectangles behind each group.
inline constexpr std::array<ShapeLayout, 6> kShape2{{
    {0, kLightCyan, {120, 360, 3852, 612}},
    {1, kLavender, {120, 1200, 3852, 612}},
    {2, kLightYellow, {4260, 300, 2292, 372}},
    {4, kPeach, {4260, 740, 2292, 372}},
    {5, kLightGreen, {4260, 1200, 2292, 492}},
    {3, kPink, {4250, 1920, 2412, 612}},
}};

// Kekka: the labels, blue and bold at 10.2 pt. A label with a background has a
// frame in the window-text colour. The wrapping label is set from the top in
// the window's default face, wrapped within its width.
struct LabelLayout {
    int index;
    const char* text;
    QRgb background;
    bool wraps;
    TwipsBox box;
};
inline constexpr double kLabelPointSize = 10.2;
inline constexpr std::array<LabelLayout, 6> kKekka{{
    {0, "読み込むCSVデータ", kLightCyan, false, {240, 240, 1932, 252}},
    {1, "出力するXMLデータ", kLavender, false, {240, 1080, 1932, 252}},
    {3, "ルートタグ名", kNoColour, false, {4320, 360, 1332, 252}},
    {4, "各行のタグ名", kNoColour, false, {4320, 800, 1332, 252}},
    {5, "CSVファイルの１行目をヘッダ（タグ名）にする", kNoColour, true, {4320, 1260, 1812, 372}},
    {2, " XSLTを指定する", kPink, false, {4320, 1800, 1692, 252}},
}};

// The text boxes. A path box takes dropped files.
struct TextBoxLayout {
    const char* name;
    const char* text;
    bool acceptsFiles;
    TwipsBox box;
};
inline constexpr std::array<TextBoxLayout, 5> kTextBoxes{{
    {"TBOX_csvpass", "", true, {240, 600, 2892, 264}},
    {"TBOX_xmlpass", "", true, {240, 1440, 2892, 264}},
    {"TBOX_roottag", "root", false, {5640, 360, 852, 264}},
    {"TBOX_linetag", "line", false, {5640, 800, 852, 264}},
    {"TBOX_xslpass", "*.xsl", true, {4320, 2160, 1572, 264}},
}};

// The command buttons: CBottun(0) to (3) and the panel button. A coloured
// button is drawn flat in its colour; a null caption is set by the panel
// state.
struct ButtonLayout {
    const char* name;
    int index;
    const char* caption;
    QRgb colour;
    double boldPointSize;  // 0: the window's default face
    TwipsBox box;
};
inline constexpr std::array<ButtonLayout, 5> kButtons{{
    {"CBottun", 0, "参照", kNoColour, 0, {3240, 480, 612, 372}},
    {"CBottun", 1, "参照", kNoColour, 0, {3240, 1320, 612, 372}},
    {"CBottun", 2, "変換する", kLavender, 12.0, {600, 1980, 1215, 495}},
    {"CBottun", 3, "参照", kNoColour, 0, {6000, 2160, 612, 252}},
    {"Command1", kNoIndex, nullptr, kLightGrey, 0, {2280, 2040, 1692, 372}},
}};

// The check boxes, filled in their colour.
struct CheckBoxLayout {
    const char* name;
    bool checked;
    QRgb colour;
    TwipsBox box;
};
inline constexpr std::array<CheckBoxLayout, 2> kCheckBoxes{{
    {"CBOX_header", true, kLightCyan, {6240, 1320, 252, 252}},
    {"CBOX_xslt", false, kSilver, {6120, 1800, 252, 252}},
}};

}  // namespace tavren::layout
