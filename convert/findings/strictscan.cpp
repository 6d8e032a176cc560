// SPDX-License-Identifier: MIT
// The scan for the characters that a reader of Shift_JIS proper refuses or
// reads as others: one by one, and sixty-four bytes at a time with AVX2 where
// the vector path is on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/cp932/cp932.h"
#include "convert/cp932/cp932_ranges.h"
#include "convert/findings/findings.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVREN_FINDINGS_AVX2 1
#endif

namespace tavren {

namespace strict_sjis {

namespace {

using cp932::IsLeadByte;

// Where the scans put the characters they find: the findings themselves.
struct ToFindings {
    Findings& f;
    void operator()(std::uint16_t code) const { f.AddStrictChar(code); }
};

// Walks whole characters from `p` to `end` one by one, the trail of a lead
// byte before `limit` only; returns where it stopped (at `end`, one past it
// after a pair, or at a lead byte whose trail is not there).
template <class Add>
const unsigned char* ScanScalar(Add& add, const unsigned char* p, const unsigned char* end,
                                const unsigned char* limit) {
    while (p < end) {
        const unsigned b = *p;
        if (IsLeadByte(b)) {
            if (p + 1 >= limit) return p;  // the trail is in the next piece
            const auto code = static_cast<std::uint16_t>(b << 8 | p[1]);
            if (Affected(code)) add(code);
            p += 2;
        } else {
            if (b == 0x5C || b == 0x7E) add(static_cast<std::uint16_t>(b));
            ++p;
        }
    }
    return p;
}

#if defined(TAVREN_FINDINGS_AVX2)
#define TAVREN_AVX2 __attribute__((target("avx2")))

TAVREN_AVX2 inline std::uint64_t Bits(__m256i lo, __m256i hi) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

TAVREN_AVX2 inline __m256i Eq(__m256i v, int c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)));
}

// The bytes of `s` (bytes flipped by 0x80, compared as signed bytes) in `r`.
TAVREN_AVX2 inline __m256i InFlippedRange(__m256i s, cp932::ByteRange r) {
    const auto above = static_cast<char>((r.lo ^ 0x80) - 1);
    const auto below = static_cast<char>((r.hi ^ 0x80) + 1);
    return _mm256_and_si256(_mm256_cmpgt_epi8(s, _mm256_set1_epi8(above)),
                            _mm256_cmpgt_epi8(_mm256_set1_epi8(below), s));
}

// Lead-capable bytes (cp932::IsLeadByte), from the bytes flipped by 0x80.
TAVREN_AVX2 inline __m256i LeadCapable(__m256i s) {
    return _mm256_or_si256(InFlippedRange(s, cp932::kLeadLow), InFlippedRange(s, cp932::kLeadHigh));
}

// Leads whose every code is affected: kStrictRow, and kStrictRowsFrom up
// (compared flipped by 0x80, as signed bytes).
TAVREN_AVX2 inline __m256i WholeRow(__m256i v, __m256i s) {
    return _mm256_or_si256(
        Eq(v, cp932::kStrictRow),
        _mm256_cmpgt_epi8(
            s, _mm256_set1_epi8(static_cast<char>((cp932::kStrictRowsFrom - 1) ^ 0x80))));
}

// Trails of row 0x81 whose characters are affected (cp932::kStrictTrails81).
TAVREN_AVX2 inline __m256i TrailIn81(__m256i n) {
    __m256i any = _mm256_setzero_si256();
    for (const unsigned char t : cp932::kStrictTrails81) any = _mm256_or_si256(any, Eq(n, t));
    return any;
}

// Sixty-four bytes at a time while more than that is left before `end`; every
// block begins at a character boundary. Returns where it stopped.
template <class Add>
TAVREN_AVX2 const unsigned char* ScanAvx2(Add& add, const unsigned char* p,
                                          const unsigned char* end) {
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    while (end - p > 64) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const std::uint64_t singles = Bits(_mm256_or_si256(Eq(v0, 0x5C), Eq(v0, 0x7E)),
                                           _mm256_or_si256(Eq(v1, 0x5C), Eq(v1, 0x7E)));
        const std::uint64_t high = Bits(v0, v1);
        if (high == 0) {
            for (std::uint64_t m = singles; m != 0; m &= m - 1) add(p[__builtin_ctzll(m)]);
            p += 64;
            continue;
        }
        const __m256i s0 = _mm256_xor_si256(v0, flip);
        const __m256i s1 = _mm256_xor_si256(v1, flip);
        const std::uint64_t capable = Bits(LeadCapable(s0), LeadCapable(s1));
        const std::uint64_t leads = cp932::LeadsOfRuns(capable);
        const std::uint64_t trails = leads << 1;
        // Row 0x81 by the byte after each byte, as its trail.
        const __m256i n0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i n1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
        const std::uint64_t in81 =
            Bits(_mm256_and_si256(Eq(v0, cp932::kStrictLead81), TrailIn81(n0)),
                 _mm256_and_si256(Eq(v1, cp932::kStrictLead81), TrailIn81(n1)));
        const std::uint64_t rows = leads & (Bits(WholeRow(v0, s0), WholeRow(v1, s1)) | in81);
        const std::uint64_t hits = (singles & ~trails) | rows;
        for (std::uint64_t m = hits; m != 0; m &= m - 1) {
            const auto i = static_cast<unsigned>(__builtin_ctzll(m));
            add((leads >> i) & 1 ? static_cast<std::uint16_t>(p[i] << 8 | p[i + 1])
                                 : static_cast<std::uint16_t>(p[i]));
        }
        p += (leads >> 63) != 0 ? 65 : 64;
    }
    return p;
}

#endif

}  // namespace

bool Affected(std::uint16_t code) {
    return cp932::StrictlyChanged(code);
}

void Note(std::string_view text, cp932::CodeList& codes) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    while (p < end) {
        const bool pair = IsLeadByte(*p) && end - p >= 2;
        const auto code = static_cast<std::uint16_t>(pair ? *p << 8 | p[1] : *p);
        if (Affected(code)) codes.Add(code);
        p += pair ? 2 : 1;
    }
}

void Scanner::Feed(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    if (size == 0) return;
    if (pending_lead_ >= 0) {
        const auto code = static_cast<std::uint16_t>(pending_lead_ << 8 | *p);
        if (Affected(code)) findings_.AddStrictChar(code);
        pending_lead_ = -1;
        ++p;
    }
    ToFindings add{findings_};
#if defined(TAVREN_FINDINGS_AVX2)
    if (cp932::WideVectors()) p = ScanAvx2(add, p, end);
#endif
    p = ScanScalar(add, p, end, end);
    if (p < end) pending_lead_ = *p;
}

}  // namespace strict_sjis

}  // namespace tavren
