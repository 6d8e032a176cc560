// SPDX-License-Identifier: MIT
// UTF-8 to code page 932 through the tables.
#include "convert/cp932/cp932.h"
#include "convert/utf8.h"

namespace tavren::cp932 {
namespace {

// Walks UTF-8 text one character at a time, looks each up in the code table and hands its code to
// put. Encode's put appends the bytes and CanEncode's drops them, so both accept the same text.
// When Encode fails, the codes before the failure stay in out.
template <typename Put>
bool EncodeWith(std::string_view utf8, Put put) {
    const Tables& t = GetTables();
    if (!t.available) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    while (p < end) {
        std::uint32_t cp = 0;
        const std::size_t n = ReadUtf8(p, end, cp);
        if (n == 0 || cp > 0xFFFF) return false;
        const std::uint16_t c = t.code[cp];
        if (c == kNoCode) return false;
        put(c);
        p += n;
    }
    return true;
}

}  // namespace

bool Encode(std::string_view utf8, std::string& out) {
    return EncodeWith(utf8, [&out](std::uint16_t c) {
        // A code such as 0x82A0 goes out high byte first, 0x82 then 0xA0; one below 0x100 is a
        // single byte.
        if (c >= 0x100) out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    });
}

bool CanEncode(std::string_view utf8) {
    return EncodeWith(utf8, [](std::uint16_t) {});
}

}  // namespace tavren::cp932
