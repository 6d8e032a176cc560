// SPDX-License-Identifier: MIT
#include "ui/japanesefont.h"

#include <QFontDatabase>

namespace tavren {

// Picks the first installed family in order of preference, once, at the first call, which needs an
// existing QGuiApplication; every font made here uses that family.
QString JapaneseFontFamily() {
    static const QString family = [] {
        for (const QString& name :
             {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
              QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP"),
              QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic")}) {
            if (QFontDatabase::hasFamily(name)) {
                return name;
            }
        }
        // With none installed, Qt's font matching substitutes another family for this name.
        return QStringLiteral("IPAPGothic");
    }();
    return family;
}

QFont JapaneseFont(qreal pointSize, bool bold, bool italic) {
    QFont font(JapaneseFontFamily());
    // The size must be above zero; Qt rejects others with a warning.
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

}  // namespace tavren
