// SPDX-License-Identifier: MIT
// How a run's report reads in its message box. The report's first line is the
// outcome; the warnings after it ("注意: ...", one a line) are set as items of
// their own, each a paragraph with its mark hanging in the margin, so that the
// box is not one dense block. Japanese text may break between any two
// characters; breaks inside a run of katakana or of Latin letters and digits,
// and a line holding the sentence's last character and its 。 alone, are
// kept out.
#pragma once

#include <QString>

namespace tavren {

// Whether `text` holds warnings: a line after the first that begins with
// "注意: ".
bool HasWarnings(const QString& text);

// The report as rich text for the box, when it holds warnings; the text
// escaped for rich text otherwise is not needed, so only call it then.
QString ReportHtml(const QString& text);

}  // namespace tavren
