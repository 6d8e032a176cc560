// SPDX-License-Identifier: MIT
#include "convert/csv/lineshape.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/cp932/cp932.h"
#include "convert/cp932/cp932_ranges.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavren {

namespace {

bool IsLatinLetter(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

bool IsHalfWidthKatakana(unsigned char b) {
    return b >= 0xA1 && b <= 0xDF;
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
    // Most lines hold no byte below a blank at all: sixty-four bytes at a
    // time, then eight.
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi8(0x1F);
    auto below = [limit](const char* q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        return _mm_cmpeq_epi8(_mm_min_epu8(v, limit), v);
    };
    while (end - p >= 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(below(p), below(p + 16)),
                                         _mm_or_si128(below(p + 32), below(p + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
        p += 64;
    }
#endif
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (AnyBelowSpace(w)) break;
        p += 8;
    }
    while (p < end && static_cast<unsigned char>(*p) >= 0x20) ++p;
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

namespace {

// Whether the byte at `i` begins a character: the lead-capable bytes right
// before it pair as lead and trail from the last byte that cannot be a lead
// (after which a character always begins), so an odd run makes it a trail.
bool BeginsCharacter(const unsigned char* s, std::size_t i) {
    std::size_t run = 0;
    while (run < i && cp932::IsLeadByte(s[i - 1 - run])) ++run;
    return run % 2 == 0;
}

// Whether a Latin letter at `i - 1` (a character of its own), one to three
// half-width katakana from `i` and a Latin letter follow each other.
bool LookAlikeAt(const unsigned char* s, std::size_t n, std::size_t i) {
    std::size_t kana = 0;
    while (i + kana < n && IsHalfWidthKatakana(s[i + kana])) ++kana;
    return kana >= 1 && kana <= 3 && i + kana < n && IsLatinLetter(s[i + kana]) &&
           BeginsCharacter(s, i - 1);
}

// The word around the look-alike at `i`: the letters and half-width katakana
// before and after it.
void WordAround(const unsigned char* s, std::size_t n, std::size_t i, std::size_t& begin,
                std::size_t& size) {
    std::size_t from = i - 1;
    while (from > 0 && (IsLatinLetter(s[from - 1]) || IsHalfWidthKatakana(s[from - 1])) &&
           BeginsCharacter(s, from - 1)) {
        --from;
    }
    std::size_t to = i;
    while (to < n && (IsLatinLetter(s[to]) || IsHalfWidthKatakana(s[to]))) ++to;
    begin = from;
    size = to - from;
}

}  // namespace

bool FindLookAlike(std::string_view text, std::size_t& begin, std::size_t& size) {
    const auto* const s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Half-width katakana right after a Latin letter are looked for sixteen
    // bytes at a time; only such places are looked at closely (a trail byte
    // may look like a letter or katakana).
    std::size_t i = 1;
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    for (; i + 16 <= n; i += 16) {
        const __m128i v =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), flip);
        const __m128i before = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1)), _mm_set1_epi8(0x20));
        // 0xA1 to 0xDF flipped: 0x21 to 0x5F; a letter's lower case: 'a' to 'z'.
        const __m128i kana = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)),
                                           _mm_cmpgt_epi8(_mm_set1_epi8(0x60), v));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(before, _mm_set1_epi8('a' - 1)),
                                             _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), before));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(kana, letter)));
        for (; hits != 0; hits &= hits - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(hits));
            if (LookAlikeAt(s, n, at)) {
                WordAround(s, n, at, begin, size);
                return true;
            }
        }
    }
#endif
    for (; i < n; ++i) {
        if (IsHalfWidthKatakana(s[i]) && IsLatinLetter(s[i - 1]) && LookAlikeAt(s, n, i)) {
            WordAround(s, n, i, begin, size);
            return true;
        }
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
        if (i < first_row) continue;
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
