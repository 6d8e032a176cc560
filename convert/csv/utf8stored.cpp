// SPDX-License-Identifier: MIT
#include "convert/csv/utf8stored.h"

#include <cstring>

#include "convert/csv/inputencoding.h"
#include "convert/csv/storedpairs.h"
#include "convert/utf8.h"

namespace tavren {
namespace csv_detail {

namespace {

// The stored code of a character read from UTF-8: its canonical code page 932
// code when the code page holds it and gives it back unchanged, or kNoCode.
std::uint16_t StoredCode(const cp932::Tables& t, std::uint32_t cp) {
    if (cp > 0xFFFF || IsPairHalf(cp)) return cp932::kNoCode;
    const std::uint16_t c = t.code[cp];
    if (c == cp932::kNoCode) return c;
    if (c < 0x100) {
        return t.single[c] == cp && t.single_code[c] == c ? c : cp932::kNoCode;
    }
    const unsigned lead = c >> 8;
    const unsigned trail = c & 0xFFu;
    return t.pair[lead][trail] == cp && t.pair_code[lead][trail] == c ? c : cp932::kNoCode;
}

void PutCode(std::uint16_t c, std::string& out) {
    if (c >= 0x100) out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
}

}  // namespace

void Utf8ToStored::Feed(const unsigned char* p, const unsigned char* end, std::string& out) {
    const cp932::Tables& t = cp932::GetTables();
    while (p < end) {
        if (!pieces_.carrying() && *p < 0x80) {
            out.push_back(static_cast<char>(*p++));
            continue;
        }
        std::uint32_t cp = 0;
        switch (pieces_.Next(p, end, cp)) {
            case Utf8Pieces::Read::Carried:
                return;  // the rest of the character is in the next piece
            case Utf8Pieces::Read::Invalid:
                out.push_back('\xFF');
                continue;
            case Utf8Pieces::Read::Character:
                break;
        }
        const std::uint16_t c = StoredCode(t, cp);
        if (c != cp932::kNoCode) {
            PutCode(c, out);
        } else {
            PutCode(t.code[kPrivateFirst + cp / kPairBase], out);
            PutCode(t.code[kPrivateFirst + cp % kPairBase], out);
        }
    }
}

}  // namespace csv_detail

std::string StoredFromUtf8(std::string_view utf8) {
    std::string out;
    csv_detail::Utf8ToStored to_stored;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    to_stored.Feed(p, p + utf8.size(), out);
    to_stored.End(out);
    return out;
}

}  // namespace tavren
