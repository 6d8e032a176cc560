// SPDX-License-Identifier: MIT
#include "ui/reportlayout.h"

#include <QStringList>

namespace tavren {
namespace {

const QString kWarning = QStringLiteral("注意: ");

// The kinds of character between which a line must not break.
enum class Run { None, Katakana, Latin };

Run RunOf(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= 0x30A1 && u <= 0x30FA) || u == 0x30FC || (u >= 0xFF66 && u <= 0xFF9F)) {
        return Run::Katakana;
    }
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
        u == '_' || u == '.' || u == '"') {
        return Run::Latin;
    }
    return Run::None;
}

// One item's text as rich text: runs of katakana and of Latin letters, and the
// last three characters, held together by word joiners (U+2060), which take no
// room and allow no break.
QString Unbroken(const QString& text) {
    const QChar joiner(0x2060);
    const qsizetype tail = std::max<qsizetype>(0, text.size() - 3);
    QString joined;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 &&
            (i > tail || (RunOf(text[i]) != Run::None && RunOf(text[i]) == RunOf(text[i - 1])))) {
            joined += joiner;
        }
        joined += text[i];
    }
    return joined.toHtmlEscaped();
}

}  // namespace

bool HasWarnings(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].startsWith(kWarning)) {
            return true;
        }
    }
    return false;
}

QString ReportHtml(const QString& text) {
    QString html;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(kWarning)) {
            // The mark hangs in the left margin; a little space between items.
            html += QStringLiteral(
                        "<p style=\"margin-top:6px; margin-bottom:0px; margin-left:14px; "
                        "text-indent:-14px\">注意:&nbsp;") +
                    Unbroken(line.mid(kWarning.size())) + QStringLiteral("</p>");
        } else {
            html += QStringLiteral("<p style=\"margin-top:0px; margin-bottom:4px\">") +
                    Unbroken(line) + QStringLiteral("</p>");
        }
    }
    return html;
}

}  // namespace tavren
