// SPDX-License-Identifier: MIT
// What an XML name is (XML 1.0 Fifth Edition), in UTF-8 and in code page 932.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/cp932/cp932.h"
#include "convert/findings/findings.h"
#include "convert/utf8.h"

namespace tavren {

// Decides whether a whole string can stand as an XML name. Both string checks end in one walk over
// UTF-8 characters, with a narrow range test for the first and a wider one for the rest. Code page
// 932 text is decoded for that walk unless its ASCII bytes already settle the answer.
bool IsXmlNameStartChar(std::uint32_t c) {
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsXmlNameChar(std::uint32_t c) {
    return IsXmlNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsXmlName(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    bool first = true;
    while (p < end) {
        std::uint32_t c = 0;
        const std::size_t n = ReadUtf8(p, end, c);
        // A read of 0 bytes refuses the text, since p could not advance on it. Position picks the
        // test: "a1" passes, "1a" fails.
        if (n == 0 || !(first ? IsXmlNameStartChar(c) : IsXmlNameChar(c))) return false;
        first = false;
        p += n;
    }
    // Still true only when nothing was read, so an empty string is no name.
    return !first;
}

bool IsXmlNameCp932(std::string_view text) {
    // Names of ASCII letters, digits and - . _ need no decoding.
    bool plain = !text.empty();
    for (std::size_t i = 0; plain && i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        plain = letter || (i > 0 && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
    }
    // A false value settles nothing: a colon clears it too, yet passes the full test below.
    if (plain) return true;
    std::string utf8;
    return cp932::Decode(text, utf8) && IsXmlName(utf8);
}

}  // namespace tavren
