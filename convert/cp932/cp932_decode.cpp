// SPDX-License-Identifier: MIT
// Code page 932 to UTF-8 through the tables.
#include <cstring>

#include "convert/cp932/cp932.h"
#include "convert/utf8.h"

namespace tavren::cp932 {

// Turns code page 932 bytes into UTF-8 appended to out, one piece of input at a time. A lead byte
// that ends one piece waits in pending_ and is joined to the first byte of the next, so the pieces
// of a text must go to the same Decoder in order. Decode runs that path once over a whole text.
bool Decoder::Feed(std::string_view data, std::string& out) {
    if (data.empty()) return true;
    const Tables& t = GetTables();
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const unsigned char* const end = p + data.size();

    // No code is longer in UTF-8 than three bytes for each of its bytes.
    const std::size_t old = out.size();
    out.resize(old + 3 * data.size() + 3);
    char* o = out.data() + old;
    bool ok = true;

    // The input is not empty here, so its first byte can be read as the trail: 0x82 held over and
    // 0xA0 now look up pair[0x82][0xA0].
    if (pending_ >= 0) {
        const std::uint32_t cp = t.pair[pending_][*p];
        if (cp == kNoChar) {
            ok = false;
            p = end;
        } else {
            o += WriteUtf8(cp, o);
            ++p;
            pending_ = -1;
        }
    }
    const bool fast = t.ascii_identity;
    while (p < end) {
        if (fast) {
            // Runs of ASCII, eight bytes at a time.
            while (end - p >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p, 8);
                // A set top bit in one of the eight bytes ends the block copy, and the ASCII bytes
                // before it go one by one.
                if ((w & 0x8080808080808080ULL) != 0) break;
                std::memcpy(o, p, 8);
                o += 8;
                p += 8;
            }
            if (p == end) break;
            if (*p < 0x80) {
                *o++ = static_cast<char>(*p++);
                continue;
            }
        }
        const unsigned char b = *p;
        switch (t.kind[b]) {
            case ByteKind::Single:
                o += WriteUtf8(t.single[b], o);
                ++p;
                break;
            case ByteKind::Lead:
                if (end - p < 2) {
                    pending_ = b;
                    ++p;
                    break;
                }
                {
                    const std::uint32_t cp = t.pair[b][p[1]];
                    if (cp == kNoChar) {
                        ok = false;
                        p = end;
                        break;
                    }
                    o += WriteUtf8(cp, o);
                    p += 2;
                }
                break;
            case ByteKind::Invalid:
                ok = false;
                p = end;
                break;
        }
    }
    // Cuts off the unused room; after an invalid code the characters before it stay in out.
    out.resize(static_cast<std::size_t>(o - out.data()));
    return ok;
}

// Feed also succeeds with a lead byte still waiting, so Finished is asked as well.
bool Decode(std::string_view bytes, std::string& out) {
    Decoder d;
    return d.Feed(bytes, out) && d.Finished();
}

}  // namespace tavren::cp932
