// SPDX-License-Identifier: MIT
// The code page tables against iconv itself, over every one- and two-byte code
// and every BMP character.
#include "convert/cp932/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "convert/utf8.h"
#include "tests/support/vectorpath.h"

namespace tavren::cp932 {
namespace {

using test::CodeAtOffset;

// Converts a whole text through iconv; false when iconv rejects any of it.
bool ThroughIconv(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(in.size() * 4 + 8, '\0');
    char* ip = const_cast<char*>(in.data());
    std::size_t il = in.size();
    char* op = out.data();
    std::size_t ol = out.size();
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0 &&
                    iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<std::size_t>(-1);
    out.resize(out.size() - ol);
    iconv_close(cd);
    return ok;
}

// True when iconv takes `in` for the start of a longer code (a lead byte).
bool IconvWantsMore(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char out[16];
    char* ip = const_cast<char*>(in.data());
    std::size_t il = in.size();
    char* op = out;
    std::size_t ol = sizeof out;
    const bool more =
        iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) && errno == EINVAL;
    iconv_close(cd);
    return more;
}

std::string Utf8Of(std::uint32_t cp) {
    char buf[4];
    return std::string(buf, WriteUtf8(cp, buf));
}

TEST(Cp932Tables, AreBuiltFromIconvWithAsciiAsItself) {
    const Tables& t = GetTables();
    ASSERT_TRUE(t.available);
    EXPECT_TRUE(t.ascii_identity);
}

TEST(Cp932Tables, DecodeEverySingleByteAsIconvDoes) {
    for (int b = 0; b < 256; ++b) {
        const std::string in(1, static_cast<char>(b));
        std::string expected;
        const bool iconv_ok = ThroughIconv("UTF-8", "CP932", in, expected);
        std::string got;
        const bool ok = Decode(in, got);
        EXPECT_EQ(ok, iconv_ok) << "byte " << b;
        if (ok && iconv_ok) {
            EXPECT_EQ(got, expected) << "byte " << b;
        }
    }
}

TEST(Cp932Tables, DecodeEveryTwoByteCodeAsIconvDoes) {
    int mismatches = 0;
    int valid_pairs = 0;
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const std::string in{static_cast<char>(lead), static_cast<char>(trail)};
            std::string expected;
            const bool iconv_ok = ThroughIconv("UTF-8", "CP932", in, expected);
            std::string got;
            const bool ok = Decode(in, got);
            if (ok != iconv_ok || (ok && got != expected)) {
                if (++mismatches < 10) ADD_FAILURE() << "code " << lead << "," << trail;
            }
            if (ok && GetTables().kind[lead] == ByteKind::Lead) ++valid_pairs;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // JIS X 0208 rows, NEC rows, IBM rows and 1880 user-defined codes.
    EXPECT_GT(valid_pairs, 7000 + 1880);
}

TEST(Cp932Tables, EncodeEveryBmpCharacterAsIconvDoes) {
    int mismatches = 0;
    for (std::uint32_t cp = 0; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string in = Utf8Of(cp);
        std::string expected;
        const bool iconv_ok = ThroughIconv("CP932", "UTF-8", in, expected);
        std::string got;
        const bool ok = Encode(in, got);
        if (ok != iconv_ok || (ok && got != expected) || ok != CanEncode(in)) {
            if (++mismatches < 10) ADD_FAILURE() << "U+" << std::hex << cp;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Cp932Tables, GeneratedKindsAndCanonicalCodesAreIconvs) {
    // The tables were written at build time; here iconv is asked again about
    // every byte and every pair: what a byte is, and the code that iconv writes
    // back for each character read (its canonical code).
    const Tables& t = GetTables();
    auto canonical = [](const std::string& in) {
        std::string utf8;
        std::string back;
        if (!ThroughIconv("UTF-8", "CP932", in, utf8) ||
            !ThroughIconv("CP932", "UTF-8", utf8, back))
            return kNoCode;
        // A code whose character iconv writes in another length keeps its own.
        if (back.size() != in.size()) back = in;
        return static_cast<std::uint16_t>(back.size() == 1
                                              ? static_cast<unsigned char>(back[0])
                                              : static_cast<unsigned char>(back[0]) << 8 |
                                                    static_cast<unsigned char>(back[1]));
    };
    int mismatches = 0;
    for (int b = 0; b < 256; ++b) {
        const std::string in(1, static_cast<char>(b));
        std::string out;
        const bool single = ThroughIconv("UTF-8", "CP932", in, out);
        const bool lead = !single && IconvWantsMore(in);
        const ByteKind kind = single ? ByteKind::Single : lead ? ByteKind::Lead : ByteKind::Invalid;
        EXPECT_EQ(t.kind[b], kind) << "byte " << b;
        if (single) {
            EXPECT_EQ(t.single_code[b], canonical(in)) << "byte " << b;
        }
        if (t.kind[b] != ByteKind::Lead) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const std::string code{static_cast<char>(b), static_cast<char>(trail)};
            if (t.pair_code[b][trail] != canonical(code) && ++mismatches < 10) {
                ADD_FAILURE() << "code " << b << "," << trail;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The vector paths of the check rely on these; the tests of the check are
    // only worth their name while they hold.
    EXPECT_TRUE(t.usual_classes);
    EXPECT_TRUE(t.common_rows_as_is);
}

TEST(Cp932Tables, EveryDecodedCharacterEncodesAgain) {
    // A value read from the input must always be writable.
    const Tables& t = GetTables();
    for (int lead = 0; lead < 256; ++lead) {
        if (t.kind[lead] == ByteKind::Single) {
            EXPECT_NE(t.code[t.single[lead]], kNoCode) << lead;
        }
        if (t.kind[lead] != ByteKind::Lead) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const std::uint32_t cp = t.pair[lead][trail];
            if (cp != kNoChar) {
                EXPECT_NE(t.code[cp], kNoCode) << lead << "," << trail;
            }
        }
    }
}

TEST(Cp932Tables, NoTwoByteCodeEndsInALineEndOrComma) {
    // The reader finds CR in raw bytes and the splitter commas in decoded text.
    const Tables& t = GetTables();
    for (int lead = 0; lead < 256; ++lead) {
        if (t.kind[lead] != ByteKind::Lead) continue;
        for (const int trail : {'\r', '\n', ','}) {
            EXPECT_EQ(t.pair[lead][trail], kNoChar) << lead;
        }
    }
}

struct KnownCode {
    const char* what;
    std::string bytes;    // as read
    std::uint32_t cp;     // the character
    std::string written;  // as written back
};

void PrintTo(const KnownCode& c, std::ostream* os) {
    *os << c.what;
}

class Cp932Known : public testing::TestWithParam<KnownCode> {};

TEST_P(Cp932Known, ReadsAndWritesAsCodePage932) {
    const KnownCode& k = GetParam();
    std::string text;
    ASSERT_TRUE(Decode(k.bytes, text));
    EXPECT_EQ(text, Utf8Of(k.cp));
    std::string back;
    ASSERT_TRUE(Encode(text, back));
    EXPECT_EQ(back, k.written);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Cp932Known,
    testing::Values(KnownCode{"backslash", "\x5C", 0x5C, "\x5C"},
                    KnownCode{"tilde", "\x7E", 0x7E, "\x7E"},
                    KnownCode{"wave dash", "\x81\x60", 0xFF5E, "\x81\x60"},
                    KnownCode{"halfwidth katakana", "\xB1", 0xFF71, "\xB1"},
                    KnownCode{"kanji", "\x88\x9F", 0x4E9C, "\x88\x9F"},
                    KnownCode{"NEC row 13", "\x87\x40", 0x2460, "\x87\x40"},
                    KnownCode{"NEC duplicate of JIS", "\x87\x90", 0x2252, "\x81\xE0"},
                    KnownCode{"NEC-selected IBM", "\xED\x40", 0x7E8A, "\xFA\x5C"},
                    KnownCode{"IBM extension", "\xFA\x40", 0x2170, "\xFA\x40"},
                    KnownCode{"IBM duplicate of JIS", "\xFA\x54", 0xFFE2, "\x81\xCA"},
                    KnownCode{"user-defined first", "\xF0\x40", 0xE000, "\xF0\x40"},
                    KnownCode{"user-defined last", "\xF9\xFC", 0xE757, "\xF9\xFC"}),
    [](const testing::TestParamInfo<KnownCode>& p) {
        std::string name = p.param.what;
        for (char& c : name)
            if (c == ' ' || c == '-') c = '_';
        return name;
    });

struct BadBytes {
    const char* what;
    std::string bytes;
};

void PrintTo(const BadBytes& c, std::ostream* os) {
    *os << c.what;
}

class Cp932Invalid : public testing::TestWithParam<BadBytes> {};

TEST_P(Cp932Invalid, IsRejected) {
    std::string out;
    EXPECT_FALSE(Decode(GetParam().bytes, out));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Cp932Invalid,
    testing::Values(BadBytes{"x80", "a\x80"}, BadBytes{"xA0", "\xA0"}, BadBytes{"xFD", "\xFD"},
                    BadBytes{"xFF", "\xFF"}, BadBytes{"truncated", "ab\x88"},
                    BadBytes{"bad_trail", "\x88\x20"}, BadBytes{"trail_7F", "\x81\x7F"}),
    [](const testing::TestParamInfo<BadBytes>& p) { return std::string(p.param.what); });

// The check of the reader on every lead byte followed by every byte that no
// two-byte code ends in, the lead at every offset of the check's 16-, 32- and
// 64-byte blocks and of the block after, behind ASCII, behind half-width
// katakana and behind two-byte characters whose trail is lead-capable (so that
// the lead and trail runs of the vector paths meet it in both parities); on the
// 32-byte vector path and on the 16-byte one.
class Cp932CheckBadTrails : public testing::TestWithParam<bool> {
    test::ScopedVectorPath path_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Vectors, Cp932CheckBadTrails, testing::Values(true, false),
                         [](const auto& p) { return p.param ? "wide" : "narrow"; });

TEST_P(Cp932CheckBadTrails, AreFoundAtEveryOffset) {
    std::vector<int> leads;
    for (int b = 0; b < 256; ++b) {
        if (GetTables().kind[b] == ByteKind::Lead) leads.push_back(b);
    }
    ASSERT_EQ(leads.size(), 60u);  // 0x81 to 0x9F and 0xE0 to 0xFC
    std::vector<int> trails;
    for (int b = 0x00; b <= 0x3F; ++b) trails.push_back(b);
    for (const int b : {0x7F, 0xFD, 0xFE, 0xFF}) trails.push_back(b);

    constexpr std::size_t kOffsets = 96;
    constexpr std::size_t kLength = kOffsets + 2 + 80;
    int misses = 0;
    for (const int lead : leads) {
        for (const int trail : trails) {
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            std::string ignored;
            ASSERT_FALSE(ThroughIconv("UTF-8", "CP932", code, ignored)) << lead << "," << trail;
            for (const std::string unit : {"a", "\xB1", "\x88\x9F"}) {
                for (std::size_t at = 0; at < kOffsets; ++at) {
                    std::string text = CodeAtOffset(unit, at, code, kLength);
                    char* p = text.data();
                    const CheckEnd e = Canonicalize(p, text.data() + text.size());
                    if (e != CheckEnd::Invalid || p != text.data() + at) {
                        if (++misses < 10) {
                            ADD_FAILURE() << "lead " << lead << " trail " << trail << " at " << at
                                          << " after \"" << unit << "\"";
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(misses, 0);
}

// The values of a line that CountValues counts, from `from` on: short lines,
// lines longer than a vector and than the blocks whose counts are summed before
// they overflow, with empty values and quotes; on both vector paths. A line
// counted whole must give what the check notes of it.
struct CountCase {
    const char* name;
    std::string unit;  // repeated `times`, then `tail`
    std::size_t times;
    std::string tail;
    std::size_t from;
    std::size_t values;
    bool quote;
};

std::string CountLine(const CountCase& c) {
    std::string line;
    for (std::size_t i = 0; i < c.times; ++i) line += c.unit;
    return line + c.tail;
}

const std::vector<CountCase>& CountCases() {
    static const std::vector<CountCase> cases = {
        {"Empty", "", 0, "", 0, 0, false},
        {"Three", "", 0, "a,b,c", 0, 3, false},
        {"OnlyCommas", ",", 40, "", 0, 0, false},
        {"OneAfterCommas", ",", 70, "x", 0, 1, false},
        {"EmptyFirstValue", "", 0, ",b,,d,", 0, 2, false},
        {"Hundred", "ab,", 100, "", 0, 100, false},
        {"PastTheSummedBlocks", "ab,", 3000, "z", 0, 3001, false},
        {"QuoteAfterBlocks", "a", 70, "\"", 0, 1, true},
        {"QuoteInTheFirstBlock", "", 0, "\"a\",b", 0, 2, true},
        {"TwoByteCharacters", "\x88\x9F,", 40, "", 0, 40, false},
        {"FromAValueStart", "ab,", 50, "", 3, 49, false},
        {"FromInsideAValue", "ab,", 50, "", 4, 48, false},
        {"FromAfterTheLastComma", "ab,", 50, "", 150, 0, false},
    };
    return cases;
}

class Cp932CountValues : public testing::TestWithParam<std::tuple<std::size_t, bool>> {
    test::ScopedVectorPath path_{std::get<1>(GetParam())};
};

INSTANTIATE_TEST_SUITE_P(Lines, Cp932CountValues,
                         testing::Combine(testing::Range<std::size_t>(0, CountCases().size()),
                                          testing::Bool()),
                         [](const auto& p) {
                             return std::string(CountCases()[std::get<0>(p.param)].name) +
                                    (std::get<1>(p.param) ? "_wide" : "_narrow");
                         });

TEST_P(Cp932CountValues, CountsTheValuesThatBeginInTheBytes) {
    const CountCase& c = CountCases()[std::get<0>(GetParam())];
    std::string line = CountLine(c);
    std::size_t values = 0;
    bool quote = false;
    CountValues(line, c.from, values, quote);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(quote, c.quote);
    if (c.from != 0) return;
    LineNotes notes;
    notes.begin = line.data();
    char* p = line.data();
    ASSERT_EQ(Canonicalize(p, line.data() + line.size(), &notes), CheckEnd::Done);
    EXPECT_EQ(notes.values, values);
    EXPECT_EQ(notes.quote, quote);
}

TEST(Cp932Decoder, JoinsATwoByteCodeSplitBetweenPieces) {
    Decoder d;
    std::string out;
    ASSERT_TRUE(d.Feed("a\x88", out));
    EXPECT_FALSE(d.Finished());
    ASSERT_TRUE(
        d.Feed("\x9F"
               "b",
               out));
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(out,
              "a\xE4\xBA\x9C"
              "b");
}

TEST(Cp932Encode, RejectsWhatTheCodePageLacksAndBrokenUtf8) {
    for (const std::string bad :
         {"\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "ok\xFF"}) {
        EXPECT_FALSE(CanEncode(bad)) << bad;
    }
    EXPECT_TRUE(CanEncode("root \xE3\x83\xAB\xE3\x83\xBC\xE3\x83\x88 &<>"));
}

}  // namespace
}  // namespace tavren::cp932
