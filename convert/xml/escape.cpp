// SPDX-License-Identifier: MIT
#include "convert/xml/escape.h"

#include <cstddef>

namespace tavren {

using detail::kEscape;

// Measures the result in a first pass and fills it in a second, so the appends never have to grow
// the string.
std::string EscapeItem(std::string_view value) {
    std::size_t size = value.size();
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        // The entity takes the place of the byte itself: an ampersand becomes 5 bytes and adds 4.
        if (kEscape.entity[b] != nullptr) size += kEscape.length[b] - 1u;
    }
    std::string out;
    out.reserve(size);
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (kEscape.entity[b] != nullptr) {
            out.append(kEscape.entity[b], kEscape.length[b]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace tavren
