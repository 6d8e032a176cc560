// SPDX-License-Identifier: MIT
// The characters of UTF-8 input that code page 932 lacks, stored as a pair of
// user-defined-area codes (the private-use characters from U+E000 that the
// code page maps there): the character's number split in two halves.
#pragma once

#include <cstdint>

namespace tavren::csv_detail {

constexpr std::uint32_t kPrivateFirst = 0xE000;
constexpr std::uint32_t kPairBase = 1880;  // codes of the user-defined area
constexpr std::uint32_t kPrivateLast = kPrivateFirst + kPairBase - 1;

inline bool IsPairHalf(std::uint32_t cp) {
    return cp >= kPrivateFirst && cp <= kPrivateLast;
}

// The character that a pair stands for: `high` is its first code's place in
// the area (from 0), `second` its second code.
inline std::uint32_t JoinedPair(std::int32_t high, std::uint32_t second) {
    return static_cast<std::uint32_t>(high) * kPairBase + (second - kPrivateFirst);
}

}  // namespace tavren::csv_detail
