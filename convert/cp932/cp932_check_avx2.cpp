// SPDX-License-Identifier: MIT
// The check's 32-byte form, built with AVX2 (and called only where the
// processor has it). The kinds of single bytes come from two sixteen-entry
// tables, one indexed by the byte's high half and one by its low half: each
// bit of the tables stands for one rectangle of the byte's halves, and a byte
// is of a kind when both halves have one of its bits.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <initializer_list>

#include "convert/cp932/cp932.h"
#include "convert/cp932/cp932_ranges.h"

// Everything defined from here on, the shared block loop included, is built
// for AVX2 (the headers above are not).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "convert/cp932/cp932_blocks.h"

namespace tavren::cp932::detail {
namespace {

// A set of byte halves (0 to 15), one bit each.
constexpr std::uint16_t Halves(unsigned lo, unsigned hi) {
    std::uint16_t m = 0;
    for (unsigned h = lo; h <= hi; ++h) m = static_cast<std::uint16_t>(m | 1u << h);
    return m;
}
constexpr std::uint16_t kAll = 0xFFFF;
constexpr std::uint16_t Either(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint16_t>(a | b);
}
constexpr std::uint16_t Without(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint16_t>(a & ~b);
}

// One bit of the tables: the high halves and the low halves that it covers.
struct Rectangle {
    std::uint16_t high;
    std::uint16_t low;
};

// Lead bytes: 0x81-0x8F; 0x90-0x9F and 0xE0-0xEF; 0xF0-0xFC.
constexpr Rectangle kLeadRects[] = {
    {Halves(8, 8), Halves(1, 15)},
    {Either(Halves(9, 9), Halves(14, 14)), kAll},
    {Halves(15, 15), Halves(0, 12)},
};
// Bytes that begin no character: 0x80 and 0xA0; 0xFD-0xFF.
constexpr Rectangle kInvalidRects[] = {
    {Either(Halves(8, 8), Halves(10, 10)), Halves(0, 0)},
    {Halves(15, 15), Halves(13, 15)},
};
// Lead bytes of full rows: 0x89-0x8F; 0x90-0x9F without 0x98; 0xE0-0xE9 and
// 0xF0-0xF9.
constexpr Rectangle kFullRects[] = {
    {Halves(8, 8), Halves(9, 15)},
    {Halves(9, 9), Without(kAll, Halves(8, 8))},
    {Halves(14, 15), Halves(0, 9)},
};

struct NibbleTables {
    std::array<unsigned char, 16> hi{};
    std::array<unsigned char, 16> lo{};
    unsigned char lead = 0, invalid = 0, full = 0;  // the bits of each kind
};

constexpr NibbleTables MakeTables() {
    NibbleTables n;
    unsigned bit = 1;
    auto add = [&](const auto& rects, unsigned char& kind) {
        for (const Rectangle& r : rects) {
            for (unsigned h = 0; h < 16; ++h) {
                if ((r.high >> h) & 1) n.hi[h] = static_cast<unsigned char>(n.hi[h] | bit);
                if ((r.low >> h) & 1) n.lo[h] = static_cast<unsigned char>(n.lo[h] | bit);
            }
            kind = static_cast<unsigned char>(kind | bit);
            bit <<= 1;
        }
    };
    add(kLeadRects, n.lead);
    add(kInvalidRects, n.invalid);
    add(kFullRects, n.full);
    return n;
}
constexpr NibbleTables kNibbles = MakeTables();

constexpr bool InFullRow(unsigned b) {
    for (const ByteRange r : kFullRows) {
        if (r.Has(b)) return true;
    }
    return false;
}

// The tables give every byte the kinds that the named ranges give it.
constexpr bool TablesAgreeWithRanges() {
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned c = kNibbles.hi[b >> 4] & kNibbles.lo[b & 15];
        if (((c & kNibbles.lead) != 0) != IsLeadByte(b)) return false;
        if (((c & kNibbles.invalid) != 0) != BeginsNoCharacter(b)) return false;
        if (((c & kNibbles.full) != 0) != InFullRow(b)) return false;
    }
    return true;
}
static_assert(TablesAgreeWithRanges());

// A table of sixteen bytes, given at most one byte of each low half: the byte
// at its low half's place, a byte of another low half at the others.
constexpr std::array<unsigned char, 16> ByLow(std::initializer_list<unsigned char> bytes) {
    std::array<unsigned char, 16> t{};
    // Where none is given, a byte of another low half.
    for (unsigned i = 0; i < 16; ++i) t[i] = static_cast<unsigned char>(i ^ 1);
    for (const unsigned char b : bytes) t[b & 15] = b;
    return t;
}
constexpr std::array<unsigned char, 16> kMarks = ByLow({0x5C, 0x7E});
constexpr std::array<unsigned char, 16> kQuoteMarks = ByLow({'"', 0x5C, 0x7E});
constexpr std::array<unsigned char, 16> kTrails81 = ByLow({0x60, 0x61, 0x7C, 0x92, 0xCA});
constexpr std::array<unsigned char, 16> kTrail81Second = ByLow({0x91, 0x5C});

// The tables name backslash and tilde (and the double quote), and what
// StrictlyChanged names in row 0x81.
constexpr bool TrailTablesAgree() {
    for (unsigned b = 0; b < 256; ++b) {
        const bool in = (b < 0x80 && kMarks[b & 15] == b);
        if (in != (b == 0x5C || b == 0x7E)) return false;
        const bool quote_in = (b < 0x80 && kQuoteMarks[b & 15] == b);
        if (quote_in != (in || b == '"')) return false;
        const bool trail = kTrails81[b & 15] == b || kTrail81Second[b & 15] == b;
        if (trail != StrictlyChanged(static_cast<std::uint16_t>(0x8100 | b))) return false;
    }
    return true;
}
static_assert(TrailTablesAgree());

struct Avx2Ops {
    using V = __m256i;
    static constexpr int kWidth = 32;
    static V Load(const unsigned char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static V Set1(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    static V Gt(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
    static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_epi8(a, b); }
    // The sum of the thirty-two bytes.
    static std::size_t SumBytes(V v) {
        const __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
        const __m128i half =
            _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return static_cast<std::size_t>(_mm_cvtsi128_si64(half)) +
               static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
    }
    static std::uint64_t Mask(V m) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m)));
    }
    static bool Ascii64(const unsigned char* p) {
        return _mm256_movemask_epi8(Or(Load(p), Load(p + 32))) == 0;
    }
    // Bytes equal to the entry of `t` at their low half (see ByLow).
    static V ByLowHalf(V v, const std::array<unsigned char, 16>& t) {
        return Eq(_mm256_shuffle_epi8(Table(t), And(v, Set1(0x0F))), v);
    }
    // Backslashes and tildes: bytes below 0x80 look up their
    // low half, and a byte from 0x80 up looks up 0, which it is not.
    static V Marks(V v) { return Eq(_mm256_shuffle_epi8(Table(kMarks), v), v); }
    // The same with double quotes.
    static V QuoteMarks(V v) { return Eq(_mm256_shuffle_epi8(Table(kQuoteMarks), v), v); }
    // The trails of row 0x81 that cp932::StrictlyChanged names (0x61 and
    // 0x91 share a low half, and so do 0x7C and 0x5C).
    static V Trail81(V n) { return Or(ByLowHalf(n, kTrails81), ByLowHalf(n, kTrail81Second)); }
    static V Table(const std::array<unsigned char, 16>& t) {
        return _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
    }
    // Bytes of `c` that hold one of `bits`.
    static V Any(V c, unsigned char bits) {
        return Xor(Eq(And(c, Set1(bits)), _mm256_setzero_si256()), Set1(-1));
    }
    static void Kinds(V v, V, V& lead, V& invalid, V& full) {
        const V nibble = Set1(0x0F);
        const V hi = _mm256_shuffle_epi8(Table(kNibbles.hi), And(_mm256_srli_epi16(v, 4), nibble));
        const V lo = _mm256_shuffle_epi8(Table(kNibbles.lo), And(v, nibble));
        const V c = And(hi, lo);
        lead = Any(c, kNibbles.lead);
        invalid = Any(c, kNibbles.invalid);
        full = Any(c, kNibbles.full);
    }
};

}  // namespace

SpanEnd CheckBlocksAvx2(const Tables& t, unsigned char*& p, const unsigned char* stop,
                        LineNotes* notes) {
    return CheckBlocksNoting<Avx2Ops>(t, p, stop, notes);
}

const unsigned char* CountValuesAvx2(const unsigned char* p, const unsigned char* end,
                                     std::size_t& values, bool& quote) {
    return CountValueBlocks<Avx2Ops>(p, end, values, quote);
}

}  // namespace tavren::cp932::detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
