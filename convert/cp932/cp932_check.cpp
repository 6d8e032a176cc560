// SPDX-License-Identifier: MIT
// The check of the input: every character valid, and written in its canonical
// code. Sixty-four bytes at a time with SSE2 or AVX2 where the tables have the
// usual byte classes, byte by byte through the tables for the rest.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <iterator>
#include <string_view>

#include "convert/cp932/cp932.h"
#include "convert/cp932/cp932_blocks.h"

namespace tavren::cp932 {
namespace {

using detail::SpanEnd;

#if defined(__SSE2__)
// Sixteen bytes at a time; the byte classes from range compares.
struct Sse2Ops {
    using V = __m128i;
    static constexpr int kWidth = 16;
    static V Load(const unsigned char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static V Set1(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static V Gt(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V Sub(V a, V b) { return _mm_sub_epi8(a, b); }
    // The sum of the sixteen bytes.
    static std::size_t SumBytes(V v) {
        const V sums = _mm_sad_epu8(v, _mm_setzero_si128());
        return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
               static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    static std::uint64_t Mask(V m) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
    }
    static bool Ascii64(const unsigned char* p) {
        const V any = Or(Or(Load(p), Load(p + 16)), Or(Load(p + 32), Load(p + 48)));
        return _mm_movemask_epi8(any) == 0;
    }
    // Backslashes and tildes; and double quotes as well.
    static V Marks(V v) { return Or(Eq(v, Set1(0x5C)), Eq(v, Set1(0x7E))); }
    static V QuoteMarks(V v) { return Or(Marks(v), Eq(v, Set1('"'))); }
    // The trails of row 0x81 that cp932::StrictlyChanged names.
    static V Trail81(V n) {
        V any = _mm_setzero_si128();
        for (const unsigned char t : kStrictTrails81) any = Or(any, Eq(n, Set1(t)));
        return any;
    }
    // Lead bytes, bytes that begin no character, and lead bytes of full rows;
    // `s` is `v` flipped by 0x80.
    static void Kinds(V v, V s, V& lead, V& invalid, V& full) {
        using detail::InRange;
        lead = Or(InRange<Sse2Ops>(s, kLeadLow), InRange<Sse2Ops>(s, kLeadHigh));
        invalid = Or(Or(Eq(v, Set1(static_cast<signed char>(kNoCharAt80))),
                        Eq(v, Set1(static_cast<signed char>(kNoCharAtA0)))),
                     InRange<Sse2Ops>(s, kNeverValid));
        full = InRange<Sse2Ops>(s, kFullRows[0]);
        for (std::size_t i = 1; i < std::size(kFullRows); ++i) {
            full = Or(full, InRange<Sse2Ops>(s, kFullRows[i]));
        }
    }
};
#endif

}  // namespace

CheckEnd Canonicalize(char*& begin, char* end, LineNotes* notes) {
    const Tables& t = GetTables();
    auto* p = reinterpret_cast<unsigned char*>(begin);
    auto* const stop = reinterpret_cast<unsigned char*>(end);
    SpanEnd result = SpanEnd::Done;
#if defined(__SSE2__)
    if (t.usual_classes) {
#if defined(__x86_64__) || defined(__i386__)
        result = WideVectors() ? detail::CheckBlocksAvx2(t, p, stop, notes)
                               : detail::CheckBlocksNoting<Sse2Ops>(t, p, stop, notes);
#else
        result = detail::CheckBlocksNoting<Sse2Ops>(t, p, stop, notes);
#endif
    }
#endif
    if (result == SpanEnd::Done) {
        result = notes != nullptr ? detail::CheckSpan<true>(t, p, stop, stop, notes)
                                  : detail::CheckSpan<false>(t, p, stop, stop, nullptr);
    }
    begin = reinterpret_cast<char*>(p);
    switch (result) {
        case SpanEnd::Done:
            return CheckEnd::Done;
        case SpanEnd::Pending:
            return CheckEnd::Pending;
        case SpanEnd::Invalid:
            break;
    }
    return CheckEnd::Invalid;
}

void CountValues(std::string_view line, std::size_t from, std::size_t& values, bool& quote) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(line.data());
    const unsigned char* const end = begin + line.size();
    const unsigned char* p = begin + from;
    if (p == begin && p < end) {
        values += detail::BeginsValue(p, begin);
        quote = quote || *p == '"';
        ++p;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (WideVectors()) p = detail::CountValuesAvx2(p, end, values, quote);
#endif
#if defined(__SSE2__)
    p = detail::CountValueBlocks<Sse2Ops>(p, end, values, quote);
#endif
    for (; p < end; ++p) {
        values += detail::BeginsValue(p, begin);
        quote = quote || *p == '"';
    }
}

}  // namespace tavren::cp932
