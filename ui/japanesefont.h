// SPDX-License-Identifier: MIT
// The Japanese face of the windows' labels and buttons.
#pragma once

#include <QFont>
#include <QString>

namespace tavren {

// "ＭＳ Ｐゴシック" where it exists, else IPA P Gothic, else Noto Sans CJK JP.
QString JapaneseFontFamily();

// That face at a size in points (sizes such as 10.2 are kept).
QFont JapaneseFont(qreal pointSize, bool bold, bool italic = false);

}  // namespace tavren
