// SPDX-License-Identifier: MIT
// The Japanese face of the windows' labels and buttons.
#pragma once

#include <QFont>
#include <QString>

namespace tavren {

// The first of "ＭＳ Ｐゴシック", IPA P Gothic, Noto Sans CJK JP, VL PGothic and
// TakaoPGothic that is installed.
QString JapaneseFontFamily();

// That face at a size in points (sizes such as 10.2 are kept).
QFont JapaneseFont(qreal pointSize, bool bold, bool italic = false);

}  // namespace tavren
