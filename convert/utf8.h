// SPDX-License-Identifier: MIT
// UTF-8, read and written one character at a time: the form of every text
// that the core takes and hands back, whatever the document is written in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace tavren {

// Reads one UTF-8 character at `p` (before `end`). Returns its length, or 0 for
// an invalid, overlong, surrogate or truncated sequence.
inline std::size_t ReadUtf8(const unsigned char* p, const unsigned char* end, std::uint32_t& cp) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    const std::ptrdiff_t left = end - p;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || (p[1] & 0xC0) != 0x80) return 0;
        cp = (static_cast<std::uint32_t>(b0 & 0x1F) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
        cp = (static_cast<std::uint32_t>(b0 & 0x0F) << 12) |
             (static_cast<std::uint32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3Fu);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
            return 0;
        cp = (static_cast<std::uint32_t>(b0 & 0x07) << 18) |
             (static_cast<std::uint32_t>(p[1] & 0x3F) << 12) |
             (static_cast<std::uint32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3Fu);
        if (cp < 0x10000 || cp > 0x10FFFF) return 0;
        return 4;
    }
    return 0;
}

// Whether `have` bytes that are not a whole UTF-8 character could begin one.
inline bool MayContinueUtf8(const unsigned char* seq, std::size_t have) {
    const unsigned char b = seq[0];
    const std::size_t need = b >= 0xF0 && b <= 0xF4   ? 4
                             : b >= 0xE0 && b <= 0xEF ? 3
                             : b >= 0xC2 && b <= 0xDF ? 2
                                                      : 0;
    if (need <= have) return false;
    for (std::size_t i = 1; i < have; ++i) {
        if ((seq[i] & 0xC0) != 0x80) return false;
    }
    return true;
}

// Writes the UTF-8 of a code point at `out`, which has room for four bytes;
// returns its length (1 to 4).
inline std::size_t WriteUtf8(std::uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The UTF-8 of one code point.
inline std::string Utf8Of(std::uint32_t cp) {
    char bytes[4];
    return std::string(bytes, WriteUtf8(cp, bytes));
}

// Reads UTF-8 from a stream that comes in pieces: the bytes of a character
// that one piece begins are carried over to the next.
class Utf8Pieces {
  public:
    enum class Read {
        Character,  // `cp` holds it; `p` is past its bytes in this piece
        Carried,    // the piece ends inside a character that may go on; `p` is at the end
        Invalid,    // not a character: what was carried is dropped, else `p` passes one byte
    };
    // Reads the character that begins with what is carried, then at `p`.
    Read Next(const unsigned char*& p, const unsigned char* end, std::uint32_t& cp) {
        unsigned char seq[4];
        std::size_t have = carried_;
        std::memcpy(seq, carry_, have);
        const std::size_t from_carry = have;
        while (have < 4 && p + (have - from_carry) < end) {
            seq[have] = p[have - from_carry];
            ++have;
        }
        const std::size_t n = ReadUtf8(seq, seq + have, cp);
        if (n == 0) {
            if (have < 4 && p + (have - from_carry) == end && MayContinueUtf8(seq, have)) {
                std::memcpy(carry_, seq, have);
                carried_ = have;
                p = end;
                return Read::Carried;
            }
            if (carried_ != 0) {
                carried_ = 0;
            } else {
                ++p;
            }
            return Read::Invalid;
        }
        p += n - from_carry;
        carried_ = 0;
        return Read::Character;
    }
    bool carrying() const { return carried_ != 0; }
    // Forgets what is carried, at the stream's end; true when there was any.
    bool Drop() {
        const bool had = carried_ != 0;
        carried_ = 0;
        return had;
    }

  private:
    unsigned char carry_[4] = {};
    std::size_t carried_ = 0;
};

}  // namespace tavren
