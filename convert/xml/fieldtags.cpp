// SPDX-License-Identifier: MIT
#include "convert/xml/fieldtags.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/csv/csvlines.h"
#include "convert/xml/escape.h"

namespace tavren::detail {
namespace {

// The number of commas in `text`.
std::size_t CountCommas(std::string_view text) {
    std::size_t n = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Each comma sets one bit of the mask, so the bit count is the number of commas in the
        // block.
        n += static_cast<std::size_t>(
            __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)))));
    }
#endif
    // Takes the last bytes, fewer than 16, or the whole text where there is no SSE2.
    for (; p < end; ++p) n += *p == ',' ? 1 : 0;
    return n;
}

// Writes `n` in decimal digits at the start of `out`; returns their number.
std::size_t Digits(std::size_t n, char* out) {
    char digits[24];
    char* d = digits + sizeof digits;
    // Digits come out lowest first, so they are stored from the back; testing after the step lets
    // 0 give one digit.
    do {
        *--d = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    const auto len = static_cast<std::size_t>(digits + sizeof digits - d);
    std::memcpy(out, d, len);
    return len;
}

}  // namespace

ColumnTags::ColumnTags(std::string_view line0, bool named) : line0_(line0), named_(named) {
    if (!line0.empty()) count_ = 1 + CountCommas(line0);
    kept_ = line0.size() <= kKeepLimit;
    // Past the limit only the count is known, so Tag must not be called: ends_ stays empty.
    if (!kept_) return;
    ends_.reserve(count_);
    if (named) {
        FieldCursor cursor(line0);
        std::string_view field;
        while (cursor.Next(field)) {
            tags_ += EscapeItem(field);
            // A tag begins where the one before ends: the names a and b& give the ends 1 and 7.
            ends_.push_back(static_cast<std::uint32_t>(tags_.size()));
        }
    } else {
        char number[kNumberSize];
        for (std::size_t k = 0; k < count_; ++k) {
            tags_.append(Number(k, number));
            ends_.push_back(static_cast<std::uint32_t>(tags_.size()));
        }
    }
    tags_.append(kTagPadding, '\0');  // CopyTag may read this far past a tag
}

std::string_view ColumnTags::Number(std::size_t k, char (&out)[kNumberSize]) {
    out[0] = 't';
    out[1] = 'd';
    // Columns count from 0 but tags from 1, so k = 0 gives td1. The view points into `out` and
    // changes with the next call on it.
    return std::string_view(out, 2 + Digits(k + 1, out + 2));
}

}  // namespace tavren::detail
