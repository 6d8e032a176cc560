// SPDX-License-Identifier: MIT
// Writes the code page 932 tables as a C++ source file, at build time.
//
//   tavren_cp932_gen OUTPUT.cpp
//
// The system's iconv is the authority on every mapping: each one- and two-byte
// code is decoded and each BMP character encoded through it under the name
// "CP932", and the answers become the constant tables that the conversion
// works on (see convert/cp932/cp932.h), so the program itself asks iconv nothing.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "convert/cp932/cp932.h"
#include "convert/cp932/cp932_ranges.h"

namespace tavren::cp932 {
namespace {

// One conversion through iconv of a whole short input; the number of output
// bytes, or -1 when iconv rejects or cannot finish the input.
std::ptrdiff_t IconvOnce(iconv_t cd, const char* in, std::size_t in_len, char* out,
                         std::size_t out_cap, int& err) {
    // Puts the descriptor back in its initial state, since one descriptor serves thousands of
    // inputs and an earlier one may have failed halfway.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    char* op = out;
    std::size_t il = in_len;
    std::size_t ol = out_cap;
    err = 0;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
        err = errno;
        return -1;
    }
    if (il != 0) {
        err = EINVAL;
        return -1;
    }
    // With no input given, iconv writes out whatever it still holds back, so the length returned
    // covers the whole answer.
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) {
        err = errno;
        return -1;
    }
    return op - out;
}

// The one BMP character that iconv decodes `in` into, or kNoChar.
std::uint32_t DecodeThroughIconv(iconv_t cd, const char* in, std::size_t len, int& err) {
    unsigned char out[16];
    const std::ptrdiff_t n = IconvOnce(cd, in, len, reinterpret_cast<char*>(out), sizeof out, err);
    // UTF-32 takes four bytes for each character, so this turns away failures (-1) as well as
    // answers of no character or of several.
    if (n != 4) return kNoChar;
    const std::uint32_t cp =
        static_cast<std::uint32_t>(out[0]) | (static_cast<std::uint32_t>(out[1]) << 8) |
        (static_cast<std::uint32_t>(out[2]) << 16) | (static_cast<std::uint32_t>(out[3]) << 24);
    return cp <= 0xFFFF ? cp : kNoChar;
}

// What iconv says about every code: kinds, characters and codes.
bool AskIconv(Tables& t) {
    // Entries that iconv gives no answer for keep these marks, among them the surrogates and the
    // rows of bytes that are not leads.
    for (auto& c : t.code) c = kNoCode;
    for (auto& s : t.single) s = kNoChar;
    for (auto& row : t.pair)
        for (auto& p : row) p = kNoChar;

    // Naming the byte order keeps a byte order mark out of the output, which would spoil the
    // four-byte test in DecodeThroughIconv.
    iconv_t dec = iconv_open("UTF-32LE", "CP932");
    iconv_t enc = iconv_open("CP932", "UTF-32LE");
    if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) {
        if (dec != reinterpret_cast<iconv_t>(-1)) iconv_close(dec);
        if (enc != reinterpret_cast<iconv_t>(-1)) iconv_close(enc);
        return false;
    }
    t.available = true;
    int err = 0;
    for (int b = 0; b < 256; ++b) {
        const char in[1] = {static_cast<char>(b)};
        const std::uint32_t cp = DecodeThroughIconv(dec, in, 1, err);
        if (cp != kNoChar) {
            t.kind[b] = ByteKind::Single;
            t.single[b] = cp;
        } else {
            // EINVAL is iconv's word for input that stops in the middle of a character, which for
            // a lone byte means a lead. Another error, or an answer that is not one BMP character,
            // makes the byte Invalid.
            t.kind[b] = err == EINVAL ? ByteKind::Lead : ByteKind::Invalid;
        }
    }
    for (int lead = 0; lead < 256; ++lead) {
        if (t.kind[lead] != ByteKind::Lead) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            t.pair[lead][trail] = DecodeThroughIconv(dec, in, 2, err);
        }
    }
    for (std::uint32_t cp = 0; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        // The character in UTF-32LE, low byte first: U+3042 becomes 42 30 00 00.
        const unsigned char in[4] = {static_cast<unsigned char>(cp & 0xFF),
                                     static_cast<unsigned char>(cp >> 8), 0, 0};
        unsigned char out[8];
        const std::ptrdiff_t n = IconvOnce(enc, reinterpret_cast<const char*>(in), 4,
                                           reinterpret_cast<char*>(out), sizeof out, err);
        if (n == 1) {
            t.code[cp] = out[0];
        } else if (n == 2 && out[0] >= 0x80) {
            t.code[cp] = static_cast<std::uint16_t>((out[0] << 8) | out[1]);
        }
    }
    iconv_close(dec);
    iconv_close(enc);
    return true;
}

// The canonical codes, and what the fast paths may take for granted.
void Derive(Tables& t) {
    bool identity = true;
    for (std::uint32_t b = 0; b < 0x80; ++b) {
        // Decoding and encoding must both leave the byte alone, since Decoder::Feed copies ASCII
        // without a lookup when this flag is set.
        if (t.kind[b] != ByteKind::Single || t.single[b] != b || t.code[b] != b) identity = false;
    }
    t.ascii_identity = identity;

    for (int b = 0; b < 256; ++b) {
        t.single_code[b] = kNoCode;
        for (auto& c : t.pair_code[b]) c = kNoCode;
        if (t.kind[b] == ByteKind::Single) {
            const std::uint16_t c = t.code[t.single[b]];
            // A byte whose character encodes to two bytes keeps its own value, so an entry for a
            // Single byte always fits in one byte.
            t.single_code[b] = c < 0x100 ? c : static_cast<std::uint16_t>(b);
        }
        if (t.kind[b] != ByteKind::Lead) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const std::uint32_t cp = t.pair[b][trail];
            if (cp == kNoChar) continue;
            const std::uint16_t c = t.code[cp];
            // Where several codes decode to one character, each gets the code that iconv encodes
            // it to: if 0x8790 and 0x81E0 share a character encoded as 0x81E0, both entries hold
            // 0x81E0. Without a two-byte answer the pair keeps its own code, so the length never
            // changes.
            t.pair_code[b][trail] =
                (c != kNoCode && c >= 0x100) ? c : static_cast<std::uint16_t>(b << 8 | trail);
        }
    }

    // A pair without a character holds kNoCode instead of its own code, so it does not count as
    // unchanged.
    auto as_is = [&t](unsigned lead, unsigned trail) {
        return t.kind[lead] == ByteKind::Lead && t.pair_code[lead][trail] == (lead << 8 | trail);
    };
    bool usual = identity;
    for (unsigned b = 0; b < 256; ++b) {
        // The classes that the fixed ranges promise; a single byte where iconv disagrees clears
        // usual_classes for the whole table.
        const ByteKind expected = IsLeadByte(b)          ? ByteKind::Lead
                                  : BeginsNoCharacter(b) ? ByteKind::Invalid
                                                         : ByteKind::Single;
        if (t.kind[b] != expected || (expected == ByteKind::Single && t.single_code[b] != b)) {
            usual = false;
        }
        for (unsigned trail = 0; trail < 256; ++trail) {
            if (IsLeadByte(b) && !as_is(b, trail)) {
                // The low six bits tell all lead bytes apart, so one word holds a bit for each:
                // 0x81 to 0x9F take bits 1 to 31, and 0xE0 to 0xFC take bits 32 to 60. Bits are
                // only ever added, so the table must start out zero.
                t.pair_changes[trail] |= std::uint64_t{1} << (b & 63);
            }
            // No two-byte code ends in a byte that the vector paths count
            // as no trail.
            if (IsLeadByte(b) && !IsTrailByte(trail) && t.pair[b][trail] != kNoChar) usual = false;
        }
    }
    t.usual_classes = usual;

    auto run_as_is = [&](unsigned lead, ByteRange trails) {
        for (unsigned trail = trails.lo; trail <= trails.hi; ++trail) {
            // A range may run across 0x7F, as the one for row 0x81 does, and that byte must not
            // fail the row.
            if (IsTrailByte(trail) && !as_is(lead, trail)) return false;
        }
        return true;
    };
    // Starts from usual, because the rows are only worth trusting when the byte classes hold too.
    bool common = usual;
    for (const ByteRange rows : kFullRows) {
        for (unsigned lead = rows.lo; lead <= rows.hi; ++lead) {
            common = common && run_as_is(lead, kTrailLow) && run_as_is(lead, kTrailHigh);
        }
    }
    for (const PartialRow& row : kPartialRows) common = common && run_as_is(row.lead, row.trails);
    t.common_rows_as_is = common;
}

// Writes `n` values as hexadecimal numbers, sixteen to a line.
template <typename T>
void Values(std::ostream& out, const T* v, std::size_t n, const char* indent) {
    char buf[32];
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 16 == 0) out << indent;
        // The widest value, of 64 bits, takes 19 characters with its prefix and comma, so the
        // buffer has room. The cast lets one format serve every element type.
        std::snprintf(buf, sizeof buf, "0x%llX,", static_cast<unsigned long long>(v[i]));
        out << buf << ((i % 16 == 15 || i + 1 == n) ? "\n" : " ");
    }
}

// Writes a table of 256 rows of 256 values, each row in braces of its own.
template <typename T>
void Rows(std::ostream& out, const T (&rows)[256][256]) {
    for (const auto& row : rows) {
        out << "        {\n";
        Values(out, row, 256, "            ");
        out << "        },\n";
    }
}

// The letters must match the constants I, S and L that Write declares at the top of the generated
// source.
const char* KindName(ByteKind k) {
    switch (k) {
        case ByteKind::Single:
            return "S";
        case ByteKind::Lead:
            return "L";
        case ByteKind::Invalid:
            break;
    }
    return "I";
}

// Prints the tables as one constant with designated initializers, which C++ requires in the order
// that Tables declares its members, so a member added or moved there must be added or moved here.
// The output also defines GetTables, through which the decoder and encoder reach the tables.
void Write(std::ostream& out, const Tables& t) {
    out << "// Generated at build time by tavren_cp932_gen from the system's iconv; not to be\n"
           "// edited. See convert/cp932/cp932_gen.cpp.\n"
           "#include \"convert/cp932/cp932.h\"\n\n"
           "namespace tavren::cp932 {\nnamespace {\n\n"
           "constexpr ByteKind I = ByteKind::Invalid;\n"
           "constexpr ByteKind S = ByteKind::Single;\n"
           "constexpr ByteKind L = ByteKind::Lead;\n\n"
           "constinit const Tables kTables = {\n";
    out << "    .available = " << (t.available ? "true" : "false") << ",\n";
    out << "    .ascii_identity = " << (t.ascii_identity ? "true" : "false") << ",\n";
    out << "    .kind = {\n";
    for (int b = 0; b < 256; ++b) {
        out << (b % 16 == 0 ? "        " : "") << KindName(t.kind[b])
            << (b % 16 == 15 ? ",\n" : ", ");
    }
    out << "    },\n    .single = {\n";
    Values(out, t.single, 256, "        ");
    out << "    },\n    .pair = {\n";
    Rows(out, t.pair);
    out << "    },\n    .code = {\n";
    Values(out, t.code, 0x10000, "        ");
    out << "    },\n    .single_code = {\n";
    Values(out, t.single_code, 256, "        ");
    out << "    },\n    .pair_code = {\n";
    Rows(out, t.pair_code);
    out << "    },\n    .pair_changes = {\n";
    Values(out, t.pair_changes, 256, "        ");
    out << "    },\n";
    out << "    .usual_classes = " << (t.usual_classes ? "true" : "false") << ",\n";
    out << "    .common_rows_as_is = " << (t.common_rows_as_is ? "true" : "false") << ",\n";
    out << "};\n\n}  // namespace\n\n"
           "const Tables& GetTables() {\n    return kTables;\n}\n\n"
           "}  // namespace tavren::cp932\n";
}

}  // namespace
}  // namespace tavren::cp932

// Fills the tables, then writes them to a temporary file that is renamed over the output only once
// complete, so a failed write does not leave half a source file under the final name. Returns 2
// for wrong usage and 1 for other failures, which stops the build.
int main(int argc, char** argv) {
    using namespace tavren::cp932;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    // make_unique zeroes the tables, which pair_changes relies on, and keeps so large an object
    // off the stack.
    auto tables = std::make_unique<Tables>();
    if (!AskIconv(*tables)) {
        std::fprintf(stderr, "%s: the system's iconv does not know CP932\n", argv[0]);
        return 1;
    }
    // Must come after AskIconv, as it works only from the answers stored there.
    Derive(*tables);
    const std::string path = argv[1];
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        Write(out, *tables);
        // Pushes the buffered text out so that the test below also sees an error from the last
        // write; the end of the block then closes the file before the rename.
        out.flush();
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}
