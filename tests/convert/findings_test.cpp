// SPDX-License-Identifier: MIT
// What a run tells after "変換が完了しました。": which names are XML names, each
// kind of warning and its wording, the first five and "ほか N 件", and that the
// document is the same with the strict scan as without it.
#include "convert/findings/findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/convertzuxml.h"
#include "convert/cp932/cp932.h"
#include "convert/csv/csvlines.h"
#include "convert/csv/inputencoding.h"
#include "convert/xml/xmldocument.h"
#include "tests/support/files.h"
#include "tests/support/sjis.h"
#include "tests/support/vectorpath.h"

namespace tavren {
namespace {

using test::CodeAtOffset;
using test::ReadFile;
using test::Sjis;
using test::TempDir;
using test::WriteFile;

// Each text goes through two checks, so it has to be UTF-8 that code page 932 can hold: a
// character it lacks would stop the case at the encoding, before the second check. `what` becomes
// the test's name, so it must be unique and made of letters, digits or underscores.
struct NameCase {
    const char* what;
    const char* text;  // UTF-8
    bool name;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as the raw bytes of the struct, pointers included.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class XmlName : public testing::TestWithParam<NameCase> {};

// One expected answer serves the UTF-8 check and the code page 932 check, so the two cannot drift
// apart unnoticed. The encoding is asserted, not expected, because after a failed one there are no
// bytes worth checking.
TEST_P(XmlName, AsUtf8AndAsCodePage932) {
    const NameCase& c = GetParam();
    EXPECT_EQ(IsXmlName(c.text), c.name);
    std::string bytes;
    ASSERT_TRUE(cp932::Encode(c.text, bytes));
    EXPECT_EQ(IsXmlNameCp932(bytes), c.name);
}

// Several cases are pairs that differ in one thing: "1列" is no name because of its ASCII digit,
// "１列" with a full-width digit is one; "価格（円）" passes where "価格(円)" fails. A check that folds
// full-width forms into ASCII would fail the first halves, and one that takes everything beyond
// ASCII for a letter would fail on the ideographic space and on "①". Change such cases together.
INSTANTIATE_TEST_SUITE_P(
    Names, XmlName,
    testing::Values(
        NameCase{"Item", "item", true}, NameCase{"Underscore", "Adj_Close", true},
        NameCase{"UnderscoreFirst", "_x", true}, NameCase{"HyphenDigitDot", "x-1.2", true},
        NameCase{"Colon", "a:b", true}, NameCase{"Kanji", "品名", true},
        NameCase{"FullWidthParentheses", "価格（円）", true},
        NameCase{"HalfWidthKatakana", "ｶﾅ", true}, NameCase{"FullWidthLetters", "ＡＢＣ", true},
        NameCase{"FullWidthDigitFirst", "１列", true}, NameCase{"DigitAfterKanji", "列1", true},
        NameCase{"RomanNumeralFirst", "Ⅰ期", true},
        NameCase{"ProlongedSoundMiddleDotIteration", "ー・々", true}, NameCase{"Empty", "", false},
        NameCase{"DigitFirst", "1列", false}, NameCase{"HyphenFirst", "-x", false},
        NameCase{"DotFirst", ".x", false}, NameCase{"AsciiParentheses", "価格(円)", false},
        NameCase{"Space", "品 名", false}, NameCase{"IdeographicSpace", "品　名", false},
        NameCase{"Ampersand", "R&D部", false}, NameCase{"LessThan", "a<b", false},
        NameCase{"GreaterThan", "a>b", false}, NameCase{"Quotes", "\"q\"", false},
        NameCase{"Apostrophe", "it's", false}, NameCase{"DotSpaceAsterisk", "Adj. Close*", false},
        NameCase{"Hash", "#note", false}, NameCase{"CircledDigit", "①", false},
        NameCase{"Comma", "a,b", false}, NameCase{"Tab", "a\tb", false}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(XmlName, TextThatIsNotUtf8IsNoName) {
    // The first two of the three bytes of 品 (E5 93 81): a character cut before its end.
    EXPECT_FALSE(IsXmlName("\xE5\x93"));
    // A good first character does not save the name, since 0xFF occurs nowhere in UTF-8; the bytes
    // behind the first have to be looked at too.
    EXPECT_FALSE(IsXmlName("a\xFF"));
    EXPECT_FALSE(IsXmlName("\xC0\x80"));  // an overlong NUL
}

// The characters of stored code page 932 text that strict readers refuse or
// change, walked one character at a time.
std::vector<std::uint16_t> Reference(const std::string& text) {
    // Holds each code once, in the order of first meeting, because that is the order in which the
    // scanner's list is compared with it.
    std::vector<std::uint16_t> found;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Half-width katakana (0xA1 to 0xDF) lie between the two lead ranges and take one byte.
        // Counting them as leads would swallow the next character and put the rest of the walk out
        // of step.
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        // The bytes 0x81 0x60 give 0x8160; a single byte is its own code, such as 0x5C. The text
        // must be well formed, since whatever follows a lead is taken as its trail.
        const auto code =
            static_cast<std::uint16_t>(lead ? b << 8 | static_cast<unsigned char>(text[i + 1]) : b);
        if (strict_sjis::Affected(code) &&
            std::find(found.begin(), found.end(), code) == found.end()) {
            found.push_back(code);
        }
        // Stepping over the trail keeps the 0x5C inside 表 (0x95 0x5C) from being taken for a
        // backslash, which is an affected character.
        i += lead ? 2 : 1;
    }
    return found;
}

TEST(StrictReaders, TheCharactersThatLibxml2RefusesOrChanges) {
    // Found by handing every character of the code page to xmllint in a
    // document declared "shift-jis": these and no others failed or changed;
    // and ― (0x815C), which Java's DOM reader reads as — (tests/cli).
    for (unsigned code = 0; code < 0x10000; ++code) {
        // A single-byte code has lead 0, so 0x5C matches only as a whole code: ソ (0x835C) has the
        // same trail and stays unaffected, while ① (0x8740) is affected by its lead alone. The
        // loop also tries numbers that are no character, such as 0xFF00, and there too Affected
        // has to answer by the same ranges.
        const unsigned lead = code >> 8;
        const unsigned trail = code & 0xFF;
        const bool expected =
            code == 0x5C || code == 0x7E || lead == 0x87 || lead >= 0xED ||
            (lead == 0x81 && (trail == 0x5C || trail == 0x60 || trail == 0x61 || trail == 0x7C ||
                              trail == 0x91 || trail == 0x92 || trail == 0xCA));
        // Stops at the first difference and prints the code in decimal: 33116 is 0x815C.
        ASSERT_EQ(strict_sjis::Affected(static_cast<std::uint16_t>(code)), expected) << code;
    }
}

TEST(StrictReaders, FoundAtEveryOffsetAndInPiecesOfEverySize) {
    // Trails that look like backslash or tilde, leads whose every code is
    // affected, and the row of 0x81 with affected and unaffected trails.
    const std::string chars = Sjis("表ソ～∥－￠￡￢―①Ⅰ№㈱髙﨑\\~ｱ") + "\x81\x5c\x81\x7e\x83\x7e";
    std::string text;
    // The i letters behind copy i shift the copies after it, so that even at one offset the same
    // characters meet the block ends in different places.
    for (int i = 0; i < 12; ++i) text += chars + std::string(static_cast<std::size_t>(i), 'a');
    // Seventy offsets reach each place of a 64-byte block and a few of the next one.
    for (std::size_t offset = 0; offset < 70; ++offset) {
        const std::string shifted = std::string(offset, 'x') + text;
        const auto expected = Reference(shifted);
        // Pieces of one byte split every two-byte character between two calls of Feed, so the
        // scanner has to carry the lead over. Seven runs out of step with the blocks, 64 and 65
        // end on a block and just past it, and the last size feeds the whole text at once.
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{65}, shifted.size()}) {
            Findings f;
            strict_sjis::Scanner scanner(f);
            // There is no closing call: the findings are read right after the last Feed, so by
            // then the scanner must have noted everything it holds.
            for (std::size_t at = 0; at < shifted.size(); at += piece) {
                scanner.Feed(shifted.data() + at, std::min(piece, shifted.size() - at));
            }
            std::vector<std::uint16_t> got(f.strict_chars.first);
            // The total counts different characters, 15 here however often they recur. It is
            // checked before std::equal, which goes by the length of `got` and would run past the
            // end of a shorter `expected`.
            ASSERT_EQ(f.strict_chars.total, expected.size()) << offset << " " << piece;
            ASSERT_TRUE(std::equal(got.begin(), got.end(), expected.begin()))
                << offset << " " << piece;
        }
    }
}

// The check of the reader notes the same characters as the strict scan over the
// written bytes: every one- and two-byte code of the rows that hold such
// characters and of the rows around them (of the user-defined area its first
// and last rows), at every offset of the 16-, 32- and 64-byte blocks and of
// the block after, behind ASCII, behind half-width katakana and behind
// two-byte characters whose trail is lead-capable (so that the leads and
// trails of the vector paths meet it in both parities); on the 32-byte vector
// path and on the 16-byte one.
class StrictReadersInTheCheck : public testing::TestWithParam<bool> {
    // Built from the parameter before the test body runs and destroyed after it, so the chosen
    // vector path holds for the whole test and not beyond it.
    test::ScopedVectorPath path_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Vectors, StrictReadersInTheCheck, testing::Values(true, false),
                         [](const auto& p) { return p.param ? "wide" : "narrow"; });

TEST_P(StrictReadersInTheCheck, NotesWhatTheWrittenBytesShowAtEveryOffset) {
    const cp932::Tables& t = cp932::GetTables();
    std::vector<std::string> codes;
    for (int b = 0; b < 256; ++b) {
        // CR is left out because it belongs to the end of a line, not to the text of one.
        if (t.kind[b] == cp932::ByteKind::Single && b != '\r') {
            codes.emplace_back(1, static_cast<char>(b));
        }
    }
    for (const int lead : {0x80, 0x81, 0x82, 0x86, 0x87, 0x88, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
                           0xF0, 0xF9, 0xFA, 0xFB, 0xFC}) {
        for (int trail = 0; trail < 256; ++trail) {
            // Pairs without a code are no valid text, and the loop below expects every check to
            // end in Done.
            if (t.pair_code[lead][trail] != cp932::kNoCode) {
                codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
            }
        }
    }
    // A table that gave few or no codes would let the loops below pass without testing anything.
    ASSERT_GT(codes.size(), 1500u);

    constexpr std::size_t kOffsets = 96;
    // The farthest code starts at offset 95 and ends by 97, so in a text of 178 bytes at least 81
    // follow it, more than a whole 64-byte block.
    constexpr std::size_t kLength = kOffsets + 2 + 80;
    int misses = 0;
    for (const std::string& code : codes) {
        for (const std::string unit : {"a", "\xB1", "\x88\x9F"}) {
            for (std::size_t at = 0; at < kOffsets; ++at) {
                // The check works in the buffer itself and may rewrite it, so each run gets a text
                // and notes of its own.
                std::string text = CodeAtOffset(unit, at, code, kLength);
                cp932::CodeList noted;
                cp932::LineNotes notes;
                notes.begin = text.data();
                notes.strict = &noted;
                char* p = text.data();
                ASSERT_EQ(cp932::Canonicalize(p, text.data() + text.size(), &notes),
                          cp932::CheckEnd::Done);
                Findings f;
                // Scans the buffer after the check has been over it, not before, so that both
                // sides speak of the bytes as the check leaves them.
                strict_sjis::Scanner(f).Feed(text.data(), text.size());
                // Three things have to agree: how many different codes there are, whether any was
                // met, and the codes in their order. The sizes come first, before std::equal walks
                // noted.order by the length of `first`.
                const bool same = noted.order.size() == f.strict_chars.total &&
                                  notes.met == !f.strict_chars.empty() &&
                                  std::equal(f.strict_chars.first.begin(),
                                             f.strict_chars.first.end(), noted.order.begin());
                // More than 1500 codes, 3 units and 96 offsets make over 432,000 checks on each
                // path, so only the first nine misses are described. The count goes on, and the
                // expectation at the end reports it.
                if (!same && ++misses < 10) {
                    ADD_FAILURE() << "code " << std::hex
                                  << (static_cast<unsigned char>(code[0]) << 8 |
                                      (code.size() > 1 ? static_cast<unsigned char>(code[1]) : 0))
                                  << std::dec << " at " << at << " after \"" << unit << "\"";
                }
            }
        }
    }
    EXPECT_EQ(misses, 0);
}

// The values and quotes that the check of the reader counts, against the
// fields of the line: short and long lines of commas, ASCII, quotes, half-width katakana and
// two-byte characters (with trails that are lead-capable, a comma or a quote
// right after one), every piece of a line at every offset of the blocks, the
// line checked whole and in pieces of 1 to 130 bytes; on both vector paths.
TEST_P(StrictReadersInTheCheck, CountsTheValuesOfALineAsItsFields) {
    // The comma stands twice so that it is drawn twice as often as any other unit, and the runs of
    // 70 are longer than a 64-byte block. No unit holds a CR, so whatever is drawn remains one
    // line.
    const std::vector<std::string> units = {",",
                                            ",",
                                            ",,,",
                                            "a",
                                            "\"",
                                            "\xB1",
                                            "\x88\xEA",
                                            "\x88\x9F",
                                            "\x81\x60",
                                            "\\",
                                            "\x95\x5C",
                                            "~",
                                            std::string(70, ','),
                                            std::string(70, 'b')};
    // A fixed seed gives the same lines in every run, so the round number in a failure is enough
    // to meet the same line again.
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        // The unsigned product wraps modulo 2^32, as the generator needs. Its low bits repeat
        // after a few steps, so the upper 16 are handed out: 0 to 65535.
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    int misses = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        // Some lines long enough, and with values close enough, for the counts
        // to be summed on the way.
        const std::size_t length = round % 10 == 9 ? 20000 + next() % 20000 : next() % 300;
        // Three quarters of a long line are pairs of a value and a comma: at a length of 20000,
        // 15000 bytes of "a," hold 7500 values. Rounds 9, 29, 49 take the letter, rounds 19, 39,
        // 59 the two-byte character.
        while (round % 10 == 9 && line.size() < length * 3 / 4)
            line += round % 20 == 9 ? "a," : "\x88\x9F,";
        while (line.size() < length) line += units[next() % units.size()];
        std::size_t fields = 0;
        for (const std::string& field : SplitFields(line)) fields += field.empty() ? 0u : 1u;
        const bool quote = line.find('"') != std::string::npos;
        // One round in four goes in pieces. Since 20 is a multiple of 4, the long lines of "a,"
        // all go in pieces and the long ones of the two-byte character all go whole.
        const std::size_t piece = round % 4 != 1 ? line.size() + 1 : 1 + next() % 130;

        std::string text = line;
        cp932::CodeList noted;
        cp932::LineNotes notes;
        notes.begin = text.data();
        notes.strict = &noted;
        char* p = text.data();
        char* const end = text.data() + text.size();
        // Canonicalize moves p on, and the same notes go into each call, so a value that a piece
        // end cuts in two must still be counted once.
        while (p < end) {
            // The extra byte gives even a piece of 1 room for a two-byte character. A window
            // holding nothing but a lead could never move p on, and the loop would not end.
            char* const upto = std::min(end, p + piece + 1);
            const cp932::CheckEnd e = cp932::Canonicalize(p, upto, &notes);
            // Only Invalid is ruled out, because a piece may well end inside a character.
            ASSERT_NE(e, cp932::CheckEnd::Invalid) << round;
        }
        // The quote flag is compared too, though the message names only the counts: when a report
        // shows equal numbers, it is the flag that differs.
        if ((notes.values != fields || notes.quote != quote) && ++misses < 10) {
            ADD_FAILURE() << "line " << round << " in pieces of " << piece << ": " << notes.values
                          << " values, " << fields << " fields";
        }
    }
    EXPECT_EQ(misses, 0);
}

// The fixed parts of the warnings, as the window shows them.
const std::string kNames =
    "注意: XMLの名前として使えないタグ名があるため、XMLを読むソフトではこの文書を開けません: ";
const std::string kLfAlone = "注意: 入力ファイルにCRがないため、LFを行の終わりとして読みました。";
// Begins in mid-sentence: a case puts "注意: " and the line numbers in front, and behind it the
// remedy that fits the run, an option on the command line or a menu item in the window.
const std::string kSplit =
    "に、引用符（\"）で始まりカンマで切れた値があります。引用符は値を囲む印としては"
    "読まれず、カンマごとに値が分かれています。";
const std::string kQuotesOption = "--quotes を付けると、引用符で囲んだ値として読みます。";
// Follows the list of characters, each in 「」, and is followed in turn by one of the two encoding
// remedies below.
const std::string kStrictReaders =
    "は、コードページ932にしかない文字か、厳密なShift_JISでは別の文字になる文字です。"
    "\"shift-jis\" を厳密に読むソフト（libxml2 とそれを使うツール、Java）は、これらを読めないか、"
    "別の文字に変えます。";
const std::string kEncodingOption =
    "--encoding windows-31j か --encoding utf-8 で書き出すと、そのまま読めます。";
// The window's remedies: the items of its 設定 menu.
const std::string kQuotesItem =
    "「設定」の「引用符で囲んだ値を読む」をオンにすると、引用符で囲んだ値として読みます。";
const std::string kEncodingItems =
    "「設定」の「文書を windows-31j で書く」か「文書を UTF-8 で書く」を選ぶと、そのまま読めます。";

// `values` is the sum over all lines concerned, including those that `lines` folds into "ほか N 件".
std::string Extra(const std::string& lines, int values) {
    return "注意: " + lines + "に1行目より多くの値があり、合わせて " + std::to_string(values) +
           " 個の値は書き出されていません。";
}

// The cases name their fields, which C++ allows only in the order of declaration and only for an
// aggregate. Moving a field or adding a constructor breaks the table.
struct WarnCase {
    const char* name;
    std::string input;  // UTF-8, encoded into code page 932 for the run
    bool header = true;
    const char* roottag = "root";
    bool command_line = false;
    std::vector<std::string> warnings = {};  // the lines after the completion message
};

void PrintTo(const WarnCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

std::string Lines(const std::vector<std::string>& lines) {
    return test::Crlf(lines);
}

class Warnings : public testing::TestWithParam<WarnCase> {};

TEST_P(Warnings, FollowTheCompletionMessageAndLeaveTheDocumentAsItWas) {
    const WarnCase& c = GetParam();
    TempDir dir;
    const std::string input = Sjis(c.input);
    WriteFile(dir / "in.csv", input);
    ConvertJob job;
    job.csvpass = (dir / "in.csv").string();
    job.xmlpass = (dir / "out.xml").string();
    job.header = c.header;
    job.roottag = c.roottag;
    job.command_line = c.command_line;

    std::vector<std::string> shown;
    // A warning does not change the outcome: each case, with warnings or without, has to end in
    // Completed and in a single message.
    ConvertZuXML(job, [&](const std::string& text, Outcome outcome) {
        EXPECT_EQ(outcome, Outcome::Completed);
        shown.push_back(text);
    });
    // The whole text is compared, with LF between the lines and none at the end, so a warning too
    // many fails a case as surely as a missing one.
    std::string expected(msg::kCompleted);
    for (const auto& w : c.warnings) expected += "\n" + w;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], expected);

    // The same bytes as the writer gives without looking.
    LineStore store;
    // Reads the same bytes from memory and writes them with the same job, but with no findings
    // handed over. If noting ever changed the written bytes, the comparison with the file would
    // show it.
    ASSERT_EQ(ReadInputBytes(input, InputEncoding::Auto, store).status, ReadStatus::Ok);
    StringSink plain;
    ASSERT_EQ(WriteXmlDocument(plain, job, store), WriteStatus::Ok);
    EXPECT_EQ(ReadFile(dir / "out.xml"), plain.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Warnings,
    testing::Values(
        WarnCase{.name = "CleanInput",
                 .input = Lines({"品名,価格,備考", "りんご,120,a<b&c", "梨,,"})},
        WarnCase{.name = "CleanNumbered", .input = Lines({"1列,価格(円)", "a,b"}), .header = false},
        WarnCase{.name = "EmptyInput", .input = ""},
        WarnCase{
            .name = "NamesThatAreNotXmlNames",
            .input = Lines({"1列,価格(円),品 名,R&D部,,ok,a<b", "1,2,3,4,5,6,7"}),
            .warnings = {kNames + "「1列」（1列目）、「価格(円)」（2列目）、「品 名」（3列目）、"
                                  "「R&D部」（4列目）、「」（5列目） ほか 1 件"}},
        WarnCase{.name = "OnlyNamesThatAreWritten",
                 .input = Lines({"ok,bad name,ok2", "1,,3", "4,,"})},
        WarnCase{.name = "NamesFromLaterRowsInColumnOrder",
                 .input = Lines({"a b,c,d e", "x,,", ",,z", "y,,"}),
                 .warnings = {kNames + "「a b」（1列目）、「d e」（3列目）"}},
        WarnCase{.name = "TypedNameAndLineZero",
                 .input = Lines({"a b", "1"}),
                 .roottag = "my root",
                 .warnings = {kNames + "「my root」（ルートタグ名）、「a b」（1列目）"}},
        WarnCase{
            .name = "ControlCharactersInNamesAreNamedInWords",
            .input = Lines({"a\nb,c\td,e\x01", "1,2,3"}),
            .roottag = "r\nx",
            .warnings = {kNames + "「r（改行）x」（ルートタグ名）、「a（改行）b」（1列目）、"
                                  "「c（タブ）d」（2列目）、「e（制御文字 U+0001）」（3列目）"}},
        WarnCase{.name = "TypedNameOnTheCommandLine",
                 .input = Lines({"a", "1"}),
                 .roottag = "1root",
                 .command_line = true,
                 .warnings = {kNames + "「1root」（--root）"}},
        WarnCase{.name = "LinesEndingInLfAlone", .input = "a,b\nc,d\n", .warnings = {kLfAlone}},
        WarnCase{.name = "LfInsideCrLfLinesIsNoWarning", .input = Lines({"a", "b\nc"})},
        WarnCase{.name = "QuotedValueCutAtAComma",
                 .input = Lines({"name,code", "\"Bonaire, Sint Eustatius and Saba\",BQ", "Japan,JP",
                                 "\"Japan\",JP"}),
                 .warnings = {"注意: 2行目" + kSplit + kQuotesItem, Extra("2行目", 1)}},
        WarnCase{.name = "QuotedValueCutAtACommaOnTheCommandLine",
                 .input = Lines({"name,code", "\"a,b\",c"}),
                 .command_line = true,
                 .warnings = {"注意: 2行目" + kSplit + kQuotesOption, Extra("2行目", 1)}},
        WarnCase{.name = "QuotedValueCutAtACommaAfterEveryNameIsChecked",
                 .input = Lines({"a,b", "1,2", "3,\"x,y\"", "4"}),
                 .warnings = {"注意: 3行目" + kSplit + kQuotesItem, Extra("3行目", 1)}},
        WarnCase{.name = "CutQuoteInLineZeroOfTheNumberedForm",
                 .input = Lines({"\"x,y\"", "1,2"}),
                 .header = false,
                 .warnings = {"注意: 1行目" + kSplit + kQuotesItem}},
        WarnCase{.name = "ValuesBeyondLineZero",
                 .input = Lines({"a,b", "1,2,3,,4", "5,6", "7,8,", "9,10,,11"}),
                 .warnings = {Extra("2行目、5行目", 3)}},
        WarnCase{
            .name = "ManyValuesBeyondLineZero",
            .input = Lines({"a", "1" + Repeat(",wxyz", 30) + ",,,\"q,r" + Repeat(",", 70) + ",y"}),
            .warnings = {"注意: 2行目" + kSplit + kQuotesItem, Extra("2行目", 33)}},
        WarnCase{.name = "ManyValuesBeyondLineZeroWithoutQuotes",
                 .input = Lines({"a,b", "1," + Repeat("x,,", 40) + "y", Repeat(",", 200) + "z"}),
                 .warnings = {Extra("2行目、3行目", 41)}},
        WarnCase{.name = "ValuesBeyondLineZeroNumbered",
                 .input = Lines({"a", "1,2"}),
                 .header = false,
                 .warnings = {Extra("2行目", 1)}},
        WarnCase{.name = "SixLinesShowFive",
                 .input = Lines({"a", "1,x", "2,x", "3,x", "4,x", "5,x", "6,x,y"}),
                 .warnings = {Extra("2行目、3行目、4行目、5行目、6行目 ほか 1 件", 7)}},
        WarnCase{.name = "CharactersThatStrictReadersRefuseOrChange",
                 .input = Lines({"a,b", "①髙～,\\~", "①－∥"}),
                 .warnings = {"注意: 「①」「髙」「～」「\\」「~」 ほか 2 件" + kStrictReaders +
                              kEncodingItems}},
        WarnCase{.name = "CharactersOfNamesOfColumnsNeverWrittenAreNotTold",
                 .input = Lines({"a,①,～", "1,,", "2"})},
        WarnCase{.name = "CharactersOfALoneNameLineAreNotTold", .input = Lines({"①,～"})},
        WarnCase{.name = "CharactersOfLineZeroInTheNumberedForm",
                 .input = Lines({"①", "x"}),
                 .header = false,
                 .warnings = {"注意: 「①」" + kStrictReaders + kEncodingItems}},
        WarnCase{.name = "TypedNamesThenNamesThenValues",
                 .input = Lines({"x,y～", "①,1", "a,髙"}),
                 .roottag = "r\\",
                 .warnings = {kNames + "「r\\」（ルートタグ名）",
                              "注意: 「\\」「～」「①」「髙」" + kStrictReaders + kEncodingItems}},
        WarnCase{.name = "CharactersOnlyInValuesNotWritten",
                 .input = Lines({"a", "x,①", "y"}),
                 .warnings = {Extra("2行目", 1)}},
        WarnCase{
            .name = "CharactersInALineWithValuesNotWritten",
            .input = Lines({"a", "～,①,", "Ⅰ"}),
            .warnings = {Extra("2行目", 1), "注意: 「～」「Ⅰ」" + kStrictReaders + kEncodingItems}},
        WarnCase{.name = "CharactersOnTheCommandLine",
                 .input = Lines({"a", "Ⅰ"}),
                 .command_line = true,
                 .warnings = {"注意: 「Ⅰ」" + kStrictReaders + kEncodingOption}},
        WarnCase{.name = "EveryKindInOrder",
                 .input = Lines({"a b,c№", "\"x,y\",z"}),
                 .warnings = {kNames + "「a b」（1列目）", "注意: 2行目" + kSplit + kQuotesItem,
                              Extra("2行目", 1), "注意: 「№」" + kStrictReaders + kEncodingItems}}),
    [](const testing::TestParamInfo<WarnCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tavren
