// SPDX-License-Identifier: MIT
#include "convert/lineshape.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/cp932.h"

namespace tavren {

namespace {

bool IsLatinLetter(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

bool IsHalfWidthKatakana(unsigned char b) {
    return b >= 0xA1 && b <= 0xDF;
}

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Whether eight bytes hold one below 0x20.
bool AnyBelowSpace(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    return ((w - kOnes * 0x20) & ~w & kHigh) != 0;
}

// Whether a row writes no value: the line is empty or every value in it is.
bool WritesNoValue(std::string_view line, bool quotes) {
    if (!quotes) return line.find_first_not_of(',') == std::string_view::npos;
    std::vector<std::string> fields;
    if (!SplitQuoted(line, fields)) return false;
    for (const std::string& f : fields) {
        if (!f.empty()) return false;
    }
    return true;
}

std::string Decoded(std::string_view cp932) {
    std::string utf8;
    if (!cp932::Decode(cp932, utf8)) utf8.clear();
    return utf8;
}

}  // namespace

LineShape ShapeOf(std::string_view line) {
    LineShape shape;
    const char* p = line.data();
    const char* const end = p + line.size();
    // Most lines hold no byte below a blank at all: eight bytes at a time.
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (AnyBelowSpace(w)) break;
        p += 8;
    }
    if (p == end) return shape;
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\t') {
            ++shape.tabs;
        } else if (b == ',') {
            ++shape.commas;
        } else if (b < 0x20 && b != '\n' && b != '\r' && shape.control < 0) {
            shape.control = b;
        }
    }
    return shape;
}

bool FindLookAlike(std::string_view text, std::size_t& begin, std::size_t& size) {
    const auto* const s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Walked by characters: a trail byte may look like a letter or katakana.
    std::size_t word = 0;        // where the current run of letters and katakana began
    std::size_t kana = 0;        // half-width katakana since the last letter
    bool letter_before = false;  // a letter came before those katakana
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        if (IsLeadByte(b)) {
            i += 2;
            word = i;
            kana = 0;
            letter_before = false;
            continue;
        }
        if (IsLatinLetter(b)) {
            if (letter_before && kana >= 1 && kana <= 3) {
                std::size_t stop = i;
                while (stop < n && (IsLatinLetter(s[stop]) || IsHalfWidthKatakana(s[stop]))) {
                    ++stop;
                }
                begin = word;
                size = stop - word;
                return true;
            }
            letter_before = true;
            kana = 0;
        } else if (IsHalfWidthKatakana(b)) {
            if (letter_before) ++kana;
        } else {
            word = i + 1;
            kana = 0;
            letter_before = false;
        }
        ++i;
    }
    return false;
}

void NoteLineShapes(const ConvertJob& job, const LineStore& store, Findings& findings) {
    const auto lines = static_cast<std::size_t>(store.linecount);
    // The lines that become rows: all but line 0 when it names the columns.
    const std::size_t first_row = job.header ? 1 : 0;
    std::size_t tab_lines = 0;
    std::size_t text_lines = 0;
    std::vector<bool> empty(lines, false);
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string_view line = store.csvline[i];
        const LineShape shape = ShapeOf(line);
        if (!line.empty()) ++text_lines;
        if (shape.tabs > 0 && shape.commas < shape.tabs) ++tab_lines;
        const bool row = i >= first_row && (job.header ? lines > 1 : true);
        if (!row) continue;
        if (shape.control >= 0) {
            if (findings.control_lines.empty()) findings.control_char = shape.control;
            findings.control_lines.Add(i + 1);
        }
        if (WritesNoValue(line, job.quotes)) {
            empty[i] = true;
            findings.empty_rows.Add(i + 1);
        }
        if (!store.reading.utf8) {
            std::size_t begin = 0;
            std::size_t size = 0;
            if (FindLookAlike(line, begin, size)) {
                if (findings.look_alike_lines.empty()) {
                    findings.look_alike_word = Decoded(line.substr(begin, size));
                }
                findings.look_alike_lines.Add(i + 1);
            }
        }
    }
    findings.tab_separated = text_lines > 0 && tab_lines * 2 > text_lines;
    if (findings.empty_rows.empty()) return;
    // Why the rows are empty: only the last lines are, or every second line
    // is (lines ended by CR CR LF), or neither.
    bool at_end = true;
    bool seen_empty = false;
    for (std::size_t i = first_row; i < lines; ++i) {
        if (empty[i]) seen_empty = true;
        if (seen_empty && !empty[i]) at_end = false;
    }
    bool every_second = findings.empty_rows.total >= 2;
    for (std::size_t i = 0; every_second && i < lines; ++i) {
        every_second = empty[i] == (i % 2 == 1);
    }
    findings.empty_why = every_second ? Findings::EmptyWhy::EverySecondLine
                         : at_end     ? Findings::EmptyWhy::AtTheEnd
                                      : Findings::EmptyWhy::NoValue;
}

}  // namespace tavren
