// SPDX-License-Identifier: MIT
// What the shape of the lines tells that the writer cannot see in a value:
// a file separated by tabs, rows with no value (trailing empty lines, rows of
// empty cells, an empty line after every row), control characters that XML
// forbids in values, and text of another 8-bit code page read as code page
// 932 ("Zﾃｼrich"). Looked for once the lines are read; told by the warnings.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert/convertjob.h"
#include "convert/csv/csvlines.h"
#include "convert/findings/findings.h"

namespace tavren {

// Notes in `findings` what the lines of `store` show.
void NoteLineShapes(const ConvertJob& job, const LineStore& store, Findings& findings);

// What one line holds for those warnings.
struct LineShape {
    std::size_t tabs = 0;
    std::size_t commas = 0;
    int control = -1;  // the first byte below 0x20 other than tab, LF and CR
};
LineShape ShapeOf(std::string_view line);

// Where in code page 932 text a Latin letter, one to three half-width
// katakana and a Latin letter follow each other, as text of ISO-8859-1 or
// UTF-8 read as code page 932 shows: the offset of the word around it, and
// its length; false when there is none.
bool FindLookAlike(std::string_view cp932, std::size_t& begin, std::size_t& size);

}  // namespace tavren
