// SPDX-License-Identifier: MIT
// The byte ranges of code page 932, named once: the table generator checks the
// tables against them, and the check's vector paths test bytes against them.
#pragma once

#include <cstdint>

namespace tavren::cp932 {

struct ByteRange {
    unsigned char lo;
    unsigned char hi;
    constexpr bool Has(unsigned b) const { return b >= lo && b <= hi; }
};

// Bytes that begin a two-byte code.
inline constexpr ByteRange kLeadLow{0x81, 0x9F};
inline constexpr ByteRange kLeadHigh{0xE0, 0xFC};
// Bytes that may end one: 0x40 to 0xFC without 0x7F.
inline constexpr ByteRange kTrailLow{0x40, 0x7E};
inline constexpr ByteRange kTrailHigh{0x80, 0xFC};
// Bytes that begin no character: 0x80, 0xA0 and 0xFD to 0xFF (the last three
// end none either).
inline constexpr unsigned char kNoCharAt80 = 0x80;
inline constexpr unsigned char kNoCharAtA0 = 0xA0;
inline constexpr ByteRange kNeverValid{0xFD, 0xFF};

constexpr bool IsLeadByte(unsigned b) {
    return kLeadLow.Has(b) || kLeadHigh.Has(b);
}
constexpr bool IsTrailByte(unsigned b) {
    return kTrailLow.Has(b) || kTrailHigh.Has(b);
}
constexpr bool BeginsNoCharacter(unsigned b) {
    return b == kNoCharAt80 || b == kNoCharAtA0 || kNeverValid.Has(b);
}

// The lead bytes among sixty-four bytes (bit i for byte i) that begin at a
// character boundary, from their lead-capable bytes `capable`: in a run of
// lead-capable bytes that follows a character's end, the first is a lead, the
// second its trail, and so on, so the leads are the bits at an even distance
// from the start of their run.
constexpr std::uint64_t LeadsOfRuns(std::uint64_t capable) {
    constexpr std::uint64_t kEven = 0x5555555555555555ULL;
    const std::uint64_t starts = capable & ~(capable << 1);
    const std::uint64_t even_runs = capable & ~(capable + (starts & kEven));
    return (even_runs & kEven) | (capable & ~even_runs & ~kEven);
}

// What a reader that takes "shift-jis" as Shift_JIS proper refuses or reads as
// another character (see StrictlyChanged): the whole row of 0x87, every row
// from 0xED, and in row 0x81 the trails of ～ ∥ － ￠ ￡ ￢ (read as 〜 ‖ − ¢ £ ¬)
// and of ― (0x815C, which Java's Shift_JIS reads as —).
inline constexpr unsigned char kStrictRow = 0x87;
inline constexpr unsigned char kStrictRowsFrom = 0xED;
inline constexpr unsigned char kStrictLead81 = 0x81;
inline constexpr unsigned char kStrictTrails81[] = {0x5C, 0x60, 0x61, 0x7C, 0x91, 0x92, 0xCA};

// Rows in which every trail byte gives a character already in its canonical
// code: most kanji rows and the user-defined area.
inline constexpr ByteRange kFullRows[] = {{0x89, 0x97}, {0x99, 0x9F}, {0xE0, 0xE9}, {0xF0, 0xF9}};

// Rows of which one run of trail bytes is taken on trust the same way:
// punctuation, hiragana and katakana (0x7F, never a trail, left out).
struct PartialRow {
    unsigned char lead;
    ByteRange trails;
};
inline constexpr PartialRow kPartialRows[] = {
    {0x81, {0x40, 0xAC}},  // punctuation and symbols
    {0x82, {0x9F, 0xF1}},  // hiragana
    {0x83, {0x40, 0x96}},  // katakana
};

}  // namespace tavren::cp932
