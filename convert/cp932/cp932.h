// SPDX-License-Identifier: MIT
// Windows code page 932 (Shift-JIS with the NEC and IBM extension rows and the
// user-defined area) as the system's iconv knows it under the name "CP932".
//
// iconv is the authority on every mapping, but it is asked at build time: a
// small program (convert/cp932/cp932_gen.cpp) decodes every one- and two-byte code
// and encodes every BMP character through it and writes the answers as
// constant lookup tables, so the converter does no iconv work at all.
// Conversion runs on the tables, with ASCII passing straight through when iconv
// maps it to itself. The code is split by job: cp932_ranges.h names the byte
// ranges, cp932_cpu.cpp detects the vector paths, cp932_decode.cpp and
// cp932_encode.cpp convert, and cp932_check*.cpp check the input.
//
// The input's text needs no trip through Unicode and back to be written: since
// the output is code page 932 as well, each character of the input is checked
// and stored in the code that iconv gives it on writing (its canonical code),
// which is the code it came in with except where the code page holds the
// character twice (NEC row 13 and the NEC-selected IBM rows against the JIS and
// IBM rows). Writing then copies the stored bytes.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/cp932/cp932_ranges.h"

namespace tavren::cp932 {

// What a single byte is in code page 932.
enum class ByteKind : std::uint8_t {
    Invalid,  // rejected by iconv (0x80, 0xA0, 0xFD to 0xFF)
    Single,   // a character of its own
    Lead,     // the first byte of a two-byte character
};

inline constexpr std::uint16_t kNoCode = 0xFFFF;  // a character that has no code

struct Tables {
    bool available = false;       // iconv knew "CP932" (the generator fails otherwise)
    bool ascii_identity = false;  // every byte below 0x80 is the same character
    ByteKind kind[256] = {};
    // The character of a single byte or of a lead/trail pair, as a code point;
    // 0xFFFFFFFF where the code is not a character.
    std::uint32_t single[256] = {};
    std::uint32_t pair[256][256] = {};
    // The code of every BMP character: a byte value below 0x100, a two-byte
    // code (lead << 8 | trail) above it, or kNoCode.
    std::uint16_t code[0x10000] = {};
    // The canonical code of every single byte and every lead/trail pair (the
    // code of its character), or kNoCode where the code is not a character. A
    // character whose code iconv would change in length (or could not give)
    // keeps the code it came with.
    std::uint16_t single_code[256] = {};
    std::uint16_t pair_code[256][256] = {};
    // For each trail byte, one bit for each lead byte (bit lead & 63, which is
    // unique among the usual lead bytes) whose pair with it is not a character
    // already in its canonical code.
    std::uint64_t pair_changes[256] = {};
    // The byte classes are the usual ones of code page 932 (leads 0x81 to 0x9F
    // and 0xE0 to 0xFC; 0x80, 0xA0 and 0xFD to 0xFF rejected; every other byte
    // its own canonical code), so that they can be tested sixteen at a time.
    bool usual_classes = false;
    // The common rows and trail ranges that the vector checks take on trust
    // (see Classify in cp932_blocks.h) are indeed characters in their canonical codes.
    bool common_rows_as_is = false;
};

inline constexpr std::uint32_t kNoChar = 0xFFFFFFFF;

// Whether the 32-byte vector paths (AVX2) are used; on by default where the
// processor has them. Tests switch them off to check the 16-byte paths too.
bool WideVectors();
void UseWideVectors(bool on);

// The tables, constant data written at build time (in the generated
// cp932_tables.cpp).
const Tables& GetTables();

// Turns code page 932 bytes into UTF-8, piece by piece: a two-byte character
// may be split between two calls of Feed.
class Decoder {
  public:
    // Appends the UTF-8 of `data` to `out`. Returns false at the first byte that
    // is not part of a valid code; `out` then holds what came before it.
    bool Feed(std::string_view data, std::string& out);
    // True when no two-byte character is left unfinished.
    bool Finished() const { return pending_ < 0; }
    void Reset() { pending_ = -1; }

  private:
    int pending_ = -1;  // a lead byte waiting for its trail byte
};

enum class CheckEnd {
    Done,     // every character is valid
    Pending,  // valid up to a last lead byte whose trail byte has not come yet
    Invalid,  // a byte that is not part of a valid code
};

// Whether a reader that takes "shift-jis" as Shift_JIS proper (as the
// system's iconv and libxml2 do) refuses the character with this canonical code
// or reads it as another: backslash and tilde, the row of 0x87 (NEC special
// characters), every row from 0xED (IBM extensions and the user-defined area),
// and ～ ∥ － ￠ ￡ ￢ of row 0x81, and ― (0x815C), which Java's Shift_JIS reads
// as —. One-byte codes below 0x100, two-byte codes as
// lead << 8 | trail.
constexpr bool StrictlyChanged(std::uint16_t code) {
    if (code < 0x100) return code == 0x5C || code == 0x7E;
    const unsigned lead = code >> 8;
    const unsigned trail = code & 0xFFu;
    if (lead == kStrictLead81) {
        for (const unsigned char t : kStrictTrails81) {
            if (trail == t) return true;
        }
        return false;
    }
    return lead == kStrictRow || lead >= kStrictRowsFrom;
}

// Distinct codes in the order first met.
struct CodeList {
    std::bitset<0x10000> seen;
    std::vector<std::uint16_t> order;
    void Add(std::uint16_t code) {
        if (seen.test(code)) return;
        seen.set(code);
        order.push_back(code);
    }
};

// What the check notes of one CSV line on its way, for the warnings: how many
// values the line has (a value begins at the line's start or after a comma,
// with a byte other than a comma), whether it holds a double quote, and, when
// `strict` is set, the characters that StrictlyChanged names. A line may be
// checked piece by piece; `begin` must point at the line's first byte at each
// call (the line's bytes before the piece are read).
struct LineNotes {
    const char* begin = nullptr;
    CodeList* strict = nullptr;  // where those characters go
    std::size_t values = 0;
    bool quote = false;
    bool met = false;  // one of those characters was met
};

// Checks code page 932 text in place and rewrites every character into its
// canonical code (which is never longer or shorter than the code it replaces).
// On Pending `p` is left at the last lead byte, on Invalid at the first byte of
// the bad code, on Done at `end`. With `notes`, notes the characters checked
// (those before where it stopped).
CheckEnd Canonicalize(char*& p, char* end, LineNotes* notes = nullptr);

// Adds to `values` the values that begin in the bytes of `line` from `from` on
// (a value begins at the line's start or after a comma, with a byte other than
// a comma), and sets `quote` when those bytes hold a double quote: what
// Canonicalize notes of a line, for a part of one.
void CountValues(std::string_view line, std::size_t from, std::size_t& values, bool& quote);

// Decodes a whole text; false if any part of it is not code page 932.
bool Decode(std::string_view bytes, std::string& out);

// Encodes UTF-8 text into code page 932; false if the text is not valid UTF-8
// or holds a character that the code page lacks.
bool Encode(std::string_view utf8, std::string& out);

// True when Encode would succeed.
bool CanEncode(std::string_view utf8);

}  // namespace tavren::cp932
