// SPDX-License-Identifier: MIT
// The check of code page 932 text, shared by its 16-byte (SSE2) and 32-byte
// (AVX2) forms: the scalar check of a span, and one block loop over 64 bytes
// at a time, written once over a set of vector operations. Each form is built
// in a file of its own with its instruction set (cp932_check.cpp,
// cp932_check_avx2.cpp); everything here has internal linkage, so neither
// form's code can stand in for the other's.
#pragma once

#include <cstdint>

#include "convert/cp932/cp932.h"
#include "convert/cp932/cp932_ranges.h"

namespace tavren::cp932::detail {

enum class SpanEnd { Done, Pending, Invalid };

// The 32-byte form (in cp932_check_avx2.cpp); only called where the processor
// has AVX2. Notes as Canonicalize does with `notes`.
SpanEnd CheckBlocksAvx2(const Tables& t, unsigned char*& p, const unsigned char* stop,
                        LineNotes* notes);
// CountValues' 32-byte form, likewise: counts from `p` while 32 bytes are
// left and returns where it stopped.
const unsigned char* CountValuesAvx2(const unsigned char* p, const unsigned char* end,
                                     std::size_t& values, bool& quote);

namespace {

// Whether a value begins at `p` in a line that begins at `begin`: at the line's
// start or after a comma, with a byte other than a comma (neither a comma nor
// a quote is ever part of a two-byte code, so bytes count as they stand).
inline bool BeginsValue(const unsigned char* p, const unsigned char* begin) {
    return *p != ',' && (p == begin || p[-1] == ',');
}

// Notes the character at `p`, checked, in its canonical code `code` (one byte
// below 0x100); its value begins there when `values` says so.
inline void NoteChar(LineNotes& n, const unsigned char* p, std::uint16_t code, bool values) {
    const auto* begin = reinterpret_cast<const unsigned char*>(n.begin);
    if (values && BeginsValue(p, begin)) ++n.values;
    if (code == '"') n.quote = true;
    if (n.strict != nullptr && StrictlyChanged(code)) {
        n.strict->Add(code);
        n.met = true;
    }
}

// Checks the characters that begin in [p, stop), rewriting codes into their
// canonical form in place; a lead byte just before `stop` takes its trail from
// beyond it when the data reach that far (`end`). Leaves `p` where it stopped:
// at or one past `stop`, at a lead byte whose trail is missing, or at the first
// byte of an invalid code.
// With `notes`, notes each character checked (the values only when `values`).
template <bool kNotes>
inline SpanEnd CheckSpan(const Tables& t, unsigned char*& p, const unsigned char* stop,
                         const unsigned char* end, LineNotes* notes, bool values = true) {
    while (p < stop) {
        const unsigned char b = *p;
        if (b < 0x80 && t.ascii_identity) {
            if constexpr (kNotes) NoteChar(*notes, p, b, values);
            ++p;
            continue;
        }
        switch (t.kind[b]) {
            case ByteKind::Single:
                *p = static_cast<unsigned char>(t.single_code[b]);
                if constexpr (kNotes) NoteChar(*notes, p, *p, values);
                ++p;
                break;
            case ByteKind::Lead: {
                if (end - p < 2) return SpanEnd::Pending;
                const std::uint16_t c = t.pair_code[b][p[1]];
                if (c == kNoCode) return SpanEnd::Invalid;
                p[0] = static_cast<unsigned char>(c >> 8);
                p[1] = static_cast<unsigned char>(c & 0xFF);
                if constexpr (kNotes) NoteChar(*notes, p, c, values);
                p += 2;
                break;
            }
            case ByteKind::Invalid:
                return SpanEnd::Invalid;
        }
    }
    return SpanEnd::Done;
}

// Bit masks over sixty-four bytes, bit i for byte i.
struct Classes {
    std::uint64_t high = 0;     // from 0x80 up
    std::uint64_t lead = 0;     // lead bytes
    std::uint64_t invalid = 0;  // bytes that begin no character
    // Lead bytes that surely form a character already in its canonical code
    // with the byte after them (the common rows and trails).
    std::uint64_t sure = 0;
    // For the notes, when asked: the bytes that begin a character that
    // StrictlyChanged names when they are single bytes (backslash, tilde) or
    // leads (with the byte after them as the trail).
    std::uint64_t strict = 0;
};

// Byte b as the signed number b ^ 0x80, so that signed compares order bytes.
constexpr int Flipped(unsigned b) {
    return static_cast<int>(b) - 0x80;
}

// Bytes of `flipped` (bytes xor 0x80) inside `r`.
template <class O>
inline typename O::V InRange(typename O::V flipped, ByteRange r) {
    const bool from_bottom = r.lo == 0x00;
    const bool to_top = r.hi == 0xFF;
    const auto above = O::Gt(flipped, O::Set1(Flipped(r.lo) - (from_bottom ? 0 : 1)));
    const auto below = O::Gt(O::Set1(Flipped(r.hi) + (to_top ? 0 : 1)), flipped);
    if (from_bottom) return to_top ? O::Eq(flipped, flipped) : below;
    return to_top ? above : O::And(above, below);
}

// The leads of one vector that begin a character that StrictlyChanged names
// (if they are leads): `v` flipped is `s`, and `n` holds the byte after each.
template <class O>
inline typename O::V StrictLeads(typename O::V v, typename O::V s, typename O::V n) {
    const auto rows = O::Or(O::Eq(v, O::Set1(static_cast<signed char>(kStrictRow))),
                            O::Gt(s, O::Set1(Flipped(kStrictRowsFrom - 1))));
    return O::Or(rows,
                 O::And(O::Eq(v, O::Set1(static_cast<signed char>(kStrictLead81))), O::Trail81(n)));
}

// The bytes of the vector at `p` that begin a value: no comma, after a comma
// (p[-1] must be readable), as 0xFF.
template <class O>
inline typename O::V ValueStarts(const unsigned char* p, typename O::V v) {
    const auto comma = O::Set1(',');
    return O::AndNot(O::Eq(v, comma), O::Eq(O::Load(p - 1), comma));
}

// Counts the values that begin in the vectors from `p` on while a whole one is
// left before `end` (p[-1] must be readable), in the bytes of a vector summed
// before they can overflow, and sets `quote` when they hold a double quote.
// Returns where it stopped.
template <class O>
inline const unsigned char* CountValueBlocks(const unsigned char* p, const unsigned char* end,
                                             std::size_t& values, bool& quote) {
    typename O::V quotes = O::Set1(0);
    while (end - p >= O::kWidth) {
        typename O::V starts = O::Set1(0);
        for (int n = 0; n < 255 && end - p >= O::kWidth; ++n, p += O::kWidth) {
            const auto v = O::Load(p);
            starts = O::Sub(starts, ValueStarts<O>(p, v));
            quotes = O::Or(quotes, O::Eq(v, O::Set1('"')));
        }
        values += O::SumBytes(starts);
    }
    if (O::Mask(quotes) != 0) quote = true;
    return p;
}

// The classes of the sixty-four bytes at `p` (which must be followed by one
// more readable byte); `sure` only when the tables allow trust in the common
// rows, `strict` only with `kStrict`. `O` supplies the vector operations and
// the classification of single bytes into lead, invalid and full-row bytes.
template <class O, bool kStrict = false>
inline Classes Classify(const unsigned char* p, bool trust) {
    Classes c;
    for (int i = 0; i < 64 / O::kWidth; ++i) {
        const auto shift = static_cast<unsigned>(O::kWidth * i);
        const auto v = O::Load(p + O::kWidth * i);
        const auto s = O::Xor(v, O::Set1(-0x80));
        typename O::V lead, invalid, full;
        O::Kinds(v, s, lead, invalid, full);
        c.high |= O::Mask(v) << shift;
        c.lead |= O::Mask(lead) << shift;
        c.invalid |= O::Mask(invalid) << shift;
        if constexpr (kStrict) {
            const auto n = O::Load(p + O::kWidth * i + 1);
            c.strict |= O::Mask(O::Or(O::Marks(v), StrictLeads<O>(v, s, n))) << shift;
        }
        if (!trust) continue;
        // The byte after each byte, as its trail.
        const auto n = O::Load(p + O::kWidth * i + 1);
        const auto sn = O::Xor(n, O::Set1(-0x80));
        const auto trail = O::Or(InRange<O>(sn, kTrailLow), InRange<O>(sn, kTrailHigh));
        auto sure = O::And(full, trail);
        for (const PartialRow& row : kPartialRows) {
            const auto in_row = O::And(O::Eq(v, O::Set1(static_cast<signed char>(row.lead))),
                                       InRange<O>(sn, row.trails));
            sure = O::Or(sure, O::And(in_row, trail));
        }
        c.sure |= O::Mask(sure) << shift;
    }
    return c;
}

// Sixty-four bytes at `p` that begin at a character boundary, classified:
// true when every character in them is valid and already canonical.
// `lead_at_end` tells whether the last byte is a lead byte (its trail is p[64],
// which must be readable).
// `leads` is set to the block's lead bytes.
inline bool BlockAsIs(const Tables& t, const unsigned char* p, const Classes& c, bool& lead_at_end,
                      std::uint64_t& leads) {
    lead_at_end = false;
    leads = LeadsOfRuns(c.lead);
    const std::uint64_t trails = leads << 1;
    if ((c.invalid & ~trails) != 0) return false;
    std::uint64_t changes = 0;
    for (std::uint64_t m = leads & ~c.sure; m != 0; m &= m - 1) {
        const auto i = static_cast<unsigned>(__builtin_ctzll(m));
        changes |= t.pair_changes[p[i + 1]] >> (p[i] & 63);
    }
    lead_at_end = (leads >> 63) != 0;
    return (changes & 1) == 0;
}

// Notes the block of sixty-four bytes at `p`, whose characters are in their
// canonical codes, from its strict bytes and its lead bytes: a strict byte
// that is a trail is part of another character.
__attribute__((always_inline)) inline void NoteBlock(LineNotes& n, const unsigned char* p,
                                                     std::uint64_t strict, std::uint64_t leads) {
    const std::uint64_t hits = strict & ~(leads << 1);
    if (hits == 0) return;
    n.met = true;
    for (std::uint64_t m = hits; m != 0; m &= m - 1) {
        const auto i = static_cast<unsigned>(__builtin_ctzll(m));
        n.strict->Add((leads >> i) & 1 ? static_cast<std::uint16_t>(p[i] << 8 | p[i + 1])
                                       : static_cast<std::uint16_t>(p[i]));
    }
}

// Notes the quotes, and with `kStrict` the backslashes and tildes, of the
// sixty-four bytes of ASCII at `p`.
template <class O, bool kStrict>
inline void NoteAsciiMarks(LineNotes& n, const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64 / O::kWidth; ++i) {
        bits |= O::Mask(O::QuoteMarks(O::Load(p + O::kWidth * i)))
                << static_cast<unsigned>(O::kWidth * i);
    }
    for (std::uint64_t m = bits; m != 0; m &= m - 1) {
        const unsigned char b = p[__builtin_ctzll(m)];
        if (b == '"') {
            n.quote = true;
        } else if constexpr (kStrict) {
            n.strict->Add(b);
            n.met = true;
        }
    }
}

// Blocks at most in one byte of the counts of values (see CheckBlocks) before
// the counts are summed.
template <class O>
inline constexpr int kMostCounted = 250 / (64 / O::kWidth);

// Notes the blocks of sixty-four bytes of ASCII from `p` on while more than
// that is left before `stop`, and returns where they end. A function of its
// own, so that its counts stay in registers.
template <class O, bool kStrict>
__attribute__((noinline)) unsigned char* NoteAsciiBlocks(LineNotes& n, unsigned char* p,
                                                         const unsigned char* stop) {
    typename O::V starts = O::Set1(0);
    int counted = 0;
    while (stop - p > 64 && O::Ascii64(p)) {
        // Quotes, backslashes and tildes, rarely there.
        typename O::V marks = O::Set1(0);
        for (int i = 0; i < 64 / O::kWidth; ++i) {
            const auto v = O::Load(p + O::kWidth * i);
            starts = O::Sub(starts, ValueStarts<O>(p + O::kWidth * i, v));
            marks = O::Or(marks, O::QuoteMarks(v));
        }
        if (O::Mask(marks) != 0) NoteAsciiMarks<O, kStrict>(n, p);
        if (++counted == kMostCounted<O>) {
            n.values += O::SumBytes(starts);
            starts = O::Set1(0);
            counted = 0;
        }
        p += 64;
    }
    n.values += O::SumBytes(starts);
    return p;
}

// Checks whole blocks of sixty-four bytes from `p` while more than that is
// left before `stop`; the rest is left to CheckSpan. A block of ASCII is
// passed over after one test. With `kNotes`, notes what the blocks hold (the
// strict characters only with `kStrict`): the values are counted in the bytes
// of a vector (each byte counts the starts at its place in the vectors), summed
// before they can overflow, and the quotes gathered in another.
template <class O, bool kNotes, bool kStrict = false>
inline SpanEnd CheckBlocks(const Tables& t, unsigned char*& p, const unsigned char* stop,
                           LineNotes* notes) {
    const bool trust = t.common_rows_as_is;
    [[maybe_unused]] typename O::V starts = O::Set1(0);
    [[maybe_unused]] typename O::V quotes = O::Set1(0);
    [[maybe_unused]] int counted = 0;  // blocks counted in `starts`
    if constexpr (kNotes) {
        // The first block of a line has no byte before it to load.
        if (reinterpret_cast<const unsigned char*>(notes->begin) == p && stop - p > 64) {
            if (const SpanEnd e = CheckSpan<true>(t, p, p + 64, stop, notes); e != SpanEnd::Done) {
                return e;
            }
        }
    }
    SpanEnd result = SpanEnd::Done;
    while (stop - p > 64) {
        if (O::Ascii64(p)) {
            if constexpr (kNotes) {
                p = NoteAsciiBlocks<O, kStrict>(*notes, p, stop);
            } else {
                p += 64;
            }
            continue;
        }
        if constexpr (kNotes) {
            for (int i = 0; i < 64 / O::kWidth; ++i) {
                const auto v = O::Load(p + O::kWidth * i);
                starts = O::Sub(starts, ValueStarts<O>(p + O::kWidth * i, v));
                quotes = O::Or(quotes, O::Eq(v, O::Set1('"')));
            }
            if (++counted == kMostCounted<O>) {
                notes->values += O::SumBytes(starts);
                starts = O::Set1(0);
                counted = 0;
            }
        }
        bool lead_at_end = false;
        std::uint64_t leads = 0;
        const Classes c = Classify<O, kStrict>(p, trust);
        if (BlockAsIs(t, p, c, lead_at_end, leads)) {
            if constexpr (kStrict) NoteBlock(*notes, p, c.strict, leads);
            p += lead_at_end ? 65 : 64;
        } else {
            // The block's values and quotes are noted already.
            result = CheckSpan<kNotes>(t, p, p + 64, stop, notes, false);
            if (result != SpanEnd::Done) break;
        }
    }
    if constexpr (kNotes) {
        notes->values += O::SumBytes(starts);
        if (O::Mask(quotes) != 0) notes->quote = true;
    }
    return result;
}

// CheckBlocks with notes when there are any.
template <class O>
inline SpanEnd CheckBlocksNoting(const Tables& t, unsigned char*& p, const unsigned char* stop,
                                 LineNotes* notes) {
    if (notes == nullptr) return CheckBlocks<O, false>(t, p, stop, nullptr);
    return notes->strict != nullptr ? CheckBlocks<O, true, true>(t, p, stop, notes)
                                    : CheckBlocks<O, true, false>(t, p, stop, notes);
}

}  // namespace
}  // namespace tavren::cp932::detail
