// SPDX-License-Identifier: MIT
// The escaping of the five characters that XML text cannot hold as they are:
// the table of their entities, which the document's writer copies from, and
// the escaping of one whole text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavren {

// Replaces & < > ' and the double quote by their predefined entities, in that
// order, each over the whole result of the one before; since the ampersand goes
// first, one pass over the text gives the same result. Works alike on UTF-8 and
// on code page 932 text: none of the five is ever part of a longer code.
std::string EscapeItem(std::string_view value);

namespace detail {

// The entity of each byte that escaping replaces, or null; entities padded to
// eight bytes so that one fixed-size copy writes any of them.
struct EscapeTable {
    const char* entity[256] = {};
    std::uint8_t length[256] = {};
    char padded[256][8] = {};
    constexpr EscapeTable() {
        Set('&', "&amp;");
        Set('<', "&lt;");
        Set('>', "&gt;");
        Set('\'', "&apos;");
        Set('"', "&quot;");
    }
    constexpr void Set(unsigned char c, const char* e) {
        entity[c] = e;
        std::uint8_t n = 0;
        while (e[n] != '\0') {
            padded[c][n] = e[n];
            ++n;
        }
        length[c] = n;
    }
};
inline constexpr EscapeTable kEscape;

}  // namespace detail
}  // namespace tavren
