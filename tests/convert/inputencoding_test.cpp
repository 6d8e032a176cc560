// SPDX-License-Identifier: MIT
// The files people have: UTF-8 with and without the byte-order mark, UTF-16,
// LF line ends, characters that code page 932 lacks. Each input of the table
// is converted as a whole run; the message is compared as a whole, and the
// document is read back by xmllint.
#include "convert/csv/inputencoding.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert/convertzuxml.h"
#include "convert/cp932/cp932.h"
#include "convert/output/documentoutput.h"
#include "convert/utf8.h"
#include "convert/xml/escape.h"
#include "convert/xml/xmldocument.h"
#include "tests/support/files.h"
#include "tests/support/runs.h"
#include "tests/support/sjis.h"

namespace tavren {
namespace {

using test::Sjis;
using test::TempDir;
using test::WriteFile;

// Kept apart and joined with +, because a hex escape runs on over following hex digits: written in
// one literal, the "a" of "a,b" would become part of the last byte.
const std::string kBom = "\xEF\xBB\xBF";
// Expected only where the encoding was left to Auto and settled by the bytes. A run told Utf8 gets
// no such line, and neither does plain ASCII, which shows nothing either way.
const std::string kAsUtf8 =
    "注意: 入力ファイル全体がUTF-8として正しい文字の並びのため、UTF-8として読みました。";
const std::string kAsUtf8ByMark =
    "注意: 入力ファイルの先頭にUTF-8のバイト順マークがあるため、UTF-8として読みました。";
// Added to the line above it only in command-line runs; in the window the line stands without a
// remedy.
const std::string kCp932Option = "Shift-JISとして読むには --input-encoding cp932 を付けます。";
const std::string kTabs =
    "注意: ほとんどの行に、カンマより多くのタブがあります。タブ区切りのファイルのようですが、"
    "値はカンマだけで区切られ、タブは値の中にそのまま残っています。";
// `why` closes the sentence and brings its own full stop: a bare "。" for empty rows in the middle,
// or a reason in parentheses when the rows end the file or come from CR CR LF.
std::string Empty(const std::string& lines, int count, const std::string& why) {
    return "注意: " + lines + "は空か値がすべて空の行なので、値のない行の要素を合わせて " +
           std::to_string(count) + " 個書きました" + why;
}
// `code` is the character in four hex digits, as in "001B" for ESC.
std::string Control(const std::string& lines, const std::string& code) {
    return "注意: " + lines + "の値に、XML 1.0 では使えない制御文字（U+" + code +
           " など）があります。XMLを読むソフトはこの文書を開けません。";
}
// `word` is the text as code page 932 shows it. The é of "Réunion" is C3 A9 in UTF-8, and these
// two bytes read as the half-width katakana ﾃｩ, which gives "Rﾃｩunion".
std::string LookAlike(const std::string& lines, const std::string& word) {
    return "注意: " + lines + "に、「" + word +
           "」のように英字の間に半角カナがあります。入力ファイルはShift-JISではなく、別の文字コード"
           "（UTF-8やISO-8859-1など）で書かれているかもしれません。";
}
// Ends with the window's remedy, so it fits only cases that do not set command_line.
const std::string kSplit =
    "に、引用符（\"）で始まりカンマで切れた値があります。引用符は値を囲む印としては"
    "読まれず、カンマごとに値が分かれています。"
    "「設定」の「引用符で囲んだ値を読む」をオンにすると、引用符で囲んだ値として読みます。";
const std::string kBadNames =
    "注意: XMLの名前として使えないタグ名があるため、XMLを読むソフトではこの文書を開けません: ";
// Empty values do not count: behind a single name, the row "1,x",,3, read with quotes has one
// value too many, the 3.
std::string Extra(const std::string& lines, int values) {
    return "注意: " + lines + "に1行目より多くの値があり、合わせて " + std::to_string(values) +
           " 個の値は書き出されていません。";
}
// Like the quote warning, this has the window's remedy built in and follows the list of
// characters.
const std::string kStrictReaders =
    "は、コードページ932にしかない文字か、厳密なShift_JISでは別の文字になる文字です。"
    "\"shift-jis\" を厳密に読むソフト（libxml2 とそれを使うツール、Java）は、これらを読めないか、"
    "別の文字に変えます。"
    "「設定」の「文書を windows-31j で書く」か「文書を UTF-8 で書く」を選ぶと、そのまま読めます。";

// A long value with each of the strict readers' characters straddling the
// end of a 64-byte block.
std::string StraddlingBlocks() {
    // Padding to 63 bytes modulo 64 puts the lead of each character in the last byte of a block
    // and its trail in the first byte of the next: the six leads stand at 63, 127, 191, 255, 319
    // and 383 of the value. Six different characters also make the warning show five and "ほか 1 件".
    std::string value;
    for (const char* c : {"～", "∥", "－", "￠", "￡", "―"}) {
        while (value.size() % 64 != 63) value += 'a';
        // Encoded here, because the padding counts bytes of code page 932: each of these
        // characters takes two there but more in UTF-8.
        value += Sjis(c);
    }
    // The tail puts more than a whole block behind the last character, so that none of the six is
    // met at the very end of the value.
    return value + std::string(100, 'a');
}

// A row of 5001 values, 5000 of them beyond line 0's one name.
std::string ManyValues() {
    std::string row = "x";
    for (int i = 0; i < 5000; ++i) row += ",1";
    return row;
}

// Over a mebibyte, read on a thread of its own while the document is written:
// 600 000 values beyond line 0's one name, counted from the reader's notes.
const std::string& LargeManyValues() {
    // Made on the first call and kept, so the table holds a pointer to this function instead of
    // over a megabyte of text, and a run that filters the case out never builds it.
    static const std::string input = [] {
        std::string s = "a\r\nx";
        // Two bytes for each value make 1,200,000, and with the names line and the line end
        // 1,200,006, above the 1,048,576 of a mebibyte. Fewer values would take the input back
        // below that size.
        for (int i = 0; i < 600000; ++i) s += ",1";
        return s + "\r\n";
    }();
    return input;
}

const std::string kLf = "注意: 入力ファイルにCRがないため、LFを行の終わりとして読みました。";

// `example` is the reference of the first character in the list, in hex without leading zeros:
// &#xE9; for é.
std::string References(const std::string& chars, const std::string& example) {
    return "注意: " + chars +
           "はShift-JIS（コードページ932）で表せないため、値の中では数値文字参照（" + example +
           " など）で書きました。XMLを読むソフトは元の文字として読みます。";
}

// The text xmllint gives for an XPath expression over a file, or "FAILED"
// when it refuses the document.
std::string XmllintString(const std::string& path, const std::string& xpath) {
    // string() takes the first node that matches, or turns a count into text. The expression and
    // the path stand in single quotes for the shell, so neither may hold one; string literals
    // inside an expression use double quotes. Standard error is joined in, so a refusal brings its
    // reason along.
    const std::string command = "xmllint --xpath 'string(" + xpath + ")' '" + path + "' 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return "FAILED";
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose gives the exit status of the command. Anything but 0 is marked in front, so the text
    // of a refused document cannot pass for a value that was read.
    if (::pclose(p) != 0) return "FAILED: " + out;
    if (!out.empty() && out.back() == '\n') out.pop_back();  // xmllint ends its answer so
    return out;
}

// A case sets only what differs from a plain run in the window with Auto input and a Shift_JIS
// document. The fields are named in the table and have to keep their order there.
struct InputCase {
    const char* name;
    std::string bytes;  // the input as it stands
    InputEncoding input_encoding = InputEncoding::Auto;
    DocumentEncoding encoding = DocumentEncoding::ShiftJis;
    bool command_line = false;
    // For anything but Completed no document may exist, and `xpath` and `value` go unused.
    Outcome outcome = Outcome::Completed;
    // The message's first line, and the lines after it (with "{path}" for the
    // input's path).
    std::string first = std::string(msg::kCompleted);
    std::vector<std::string> rest = {};
    // What xmllint reads back at `xpath`, when the document was written.
    // "REFUSED" when xmllint must refuse the document.
    const char* xpath = nullptr;
    // Compared with the whole answer, in UTF-8 whatever the document's encoding is.
    std::string value = {};
    // With strict, a control character in a value leads to NotWritten and the warning becomes the
    // reason given. Names changed by xml_names do not count against it: XmlNamesPassStrict
    // completes although it tells of a change.
    bool strict = false;
    bool xml_names = false;
    // Lets quotes enclose a value, so "a,b" in quotes is one name. Without it the quotes stay in
    // the text and each comma splits.
    bool quotes = false;
    // Makes the bytes instead, for a large input (made once, when first run).
    const std::string& (*make)() = nullptr;
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

// ConvertRun is a fixture without a parameter; the interface adds GetParam to it, which
// TestWithParam could not do without a second fixture base.
class InputTable : public test::ConvertRun, public testing::WithParamInterface<InputCase> {};

TEST_P(InputTable, IsReadAsItShowsAndTold) {
    const InputCase& c = GetParam();
    ConvertJob job = Job();
    // `make` goes before `bytes`, so a case that sets it leaves `bytes` empty.
    WriteFile(job.csvpass, c.make != nullptr ? c.make() : c.bytes);
    job.encoding = c.encoding;
    job.input_encoding = c.input_encoding;
    job.command_line = c.command_line;
    job.strict = c.strict;
    job.xml_names = c.xml_names;
    job.quotes = c.quotes;
    const std::vector<test::Shown> shown = test::RunJob(job);
    ASSERT_EQ(shown.size(), 1u);
    std::string expected = c.first;
    for (std::string line : c.rest) {
        // The input's path is known only once the job exists, so the table holds a mark for it.
        // Only a line that is the mark and nothing else is replaced.
        if (line == "{path}") line = job.csvpass;
        expected += "\n" + line;
    }
    EXPECT_EQ(shown[0].text, expected);
    EXPECT_EQ(shown[0].outcome, c.outcome);
    // A run that fails must leave nothing at the output path, not even part of a document. There
    // is nothing for xmllint to read then, so the test ends here.
    if (c.outcome != Outcome::Completed) {
        EXPECT_FALSE(std::filesystem::exists(job.xmlpass));
        return;
    }
    // Building a std::string from a null pointer is undefined, so a completed case without an
    // expression has to stop here.
    ASSERT_NE(c.xpath, nullptr);
    if (c.value == "REFUSED") {
        // rfind from position 0 asks only whether the text begins with "FAILED"; what xmllint says
        // behind it is left open.
        EXPECT_EQ(XmllintString(job.xmlpass, c.xpath).rfind("FAILED", 0), 0u);
    } else {
        EXPECT_EQ(XmllintString(job.xmlpass, c.xpath), c.value);
    }
}

// Worked cases: CR CR LF makes an empty line after each line, so three lines become six, with 2, 4
// and 6 empty, and five stand below the names. In XmlNamesMadeOfRealNames "a b" would become
// "a_b", which the last column already has, hence "a_b_2"; the empty fourth name becomes "td4".
// StrictCharactersNotedWhileReading looks for 〜 because xmllint reads the bytes of ～ as that
// character. The UTF-16 inputs give their length of 8, since the literal would otherwise end at
// its first NUL.
INSTANTIATE_TEST_SUITE_P(
    Inputs, InputTable,
    testing::Values(
        // UTF-8 whose bytes are valid code page 932 as well: read as UTF-8.
        InputCase{.name = "Utf8ThatIsAlsoCp932",
                  .bytes = "名前,年齢\r\n田中,30\r\n",
                  .rest = {kAsUtf8},
                  .xpath = "/root/line/名前",
                  .value = "田中"},
        InputCase{.name = "Utf8MarkAndLf",
                  .bytes = kBom + "名前,年齢\n田中,30\n",
                  .command_line = true,
                  .rest = {kAsUtf8ByMark + kCp932Option, kLf},
                  .xpath = "/root/line/名前",
                  .value = "田中"},
        InputCase{.name = "Utf8MarkAloneOnAsciiText",
                  .bytes = kBom + "a,b\r\n1,2\r\n",
                  .rest = {kAsUtf8ByMark},
                  .xpath = "/root/line/a",
                  .value = "1"},
        InputCase{.name = "Utf8LatinLettersBecomeReferences",
                  .bytes = "name,city\nLa Réunion,Zürich\n",
                  .rest = {kAsUtf8, kLf, References("「é」「ü」", "&#xE9;")},
                  .xpath = "/root/line/city",
                  .value = "Zürich"},
        InputCase{.name = "Utf8ToldNeedsNoLineOfItsOwn",
                  .bytes = "name\r\nx\r\ny😀한\r\n",
                  .input_encoding = InputEncoding::Utf8,
                  .command_line = true,
                  .rest = {References("「😀」「한」", "&#x1F600;") +
                           "--encoding utf-8 で書き出すと、文字のまま書けます。"},
                  .xpath = "/root/line[2]/name",
                  .value = "y😀한"},
        InputCase{.name = "Utf8IntoUtf8KeepsEveryCharacter",
                  .bytes = "name,ü\r\n𠮷,¥~\\\r\n",
                  .encoding = DocumentEncoding::Utf8,
                  .rest = {kAsUtf8},
                  .xpath = "/root/line/ü",
                  .value = "¥~\\"},
        InputCase{.name = "Utf8NameIntoUtf8",
                  .bytes = "name,ü\r\n𠮷,¥~\\\r\n",
                  .encoding = DocumentEncoding::Utf8,
                  .rest = {kAsUtf8},
                  .xpath = "/root/line/name",
                  .value = "𠮷"},
        InputCase{.name = "Utf8NameThatCp932Lacks",
                  .bytes = "name,Zürich\r\nx,y\r\n",
                  .encoding = DocumentEncoding::Windows31j,
                  .command_line = true,
                  .outcome = Outcome::UnencodableName,
                  .first = std::string(msg::kUnencodableColumnName),
                  .rest = {"{path}", "「Zürich」（2列目）の「ü」",
                           "--encoding utf-8 で書き出してください。"}},
        InputCase{.name = "Utf16LittleEndian",
                  .bytes = std::string("\xFF\xFE"
                                       "a\0,\0b\0",
                                       8),
                  .outcome = Outcome::InvalidInput,
                  .first = std::string(msg::kUtf16Input),
                  .rest = {"{path}"}},
        InputCase{.name = "Utf16BigEndian",
                  .bytes = std::string("\xFE\xFF\0a\0,\0b", 8),
                  .input_encoding = InputEncoding::Cp932,
                  .outcome = Outcome::InvalidInput,
                  .first = std::string(msg::kUtf16Input),
                  .rest = {"{path}"}},
        InputCase{.name = "Cp932ToldUtf8",
                  .bytes = Sjis("名前\r\n日本\r\n"),
                  .input_encoding = InputEncoding::Utf8,
                  .outcome = Outcome::InvalidInput,
                  .first = std::string(msg::kInvalidUtf8Input),
                  .rest = {"{path}", "1行目"}},
        InputCase{.name = "Utf8ToldCp932ReadsAsToday",
                  .bytes = "name\r\nLa Réunion\r\n",
                  .input_encoding = InputEncoding::Cp932,
                  .encoding = DocumentEncoding::Utf8,
                  .rest = {LookAlike("2行目", "Rﾃｩunion")},
                  .xpath = "/root/line/name",
                  .value = "La Rﾃｩunion"},
        InputCase{.name = "Cp932Japanese",
                  .bytes = Sjis("品名,価格\r\nりんご,120\r\n"),
                  .xpath = "/root/line/品名",
                  .value = "りんご"},
        InputCase{.name = "Cp932LfOnly",
                  .bytes = Sjis("品名,価格\nりんご,120\n梨,90"),
                  .rest = {kLf},
                  .xpath = "/root/line[2]/価格",
                  .value = "90"},
        InputCase{.name = "AsciiLfOnlyIsNotUtf8",
                  .bytes = "a,b\n1,2\n",
                  .rest = {kLf},
                  .xpath = "/root/line/b",
                  .value = "2"},
        // One line and no line end at all: nothing to say about LF.
        InputCase{.name = "LoneLineWithoutLf",
                  .bytes = "a,b",
                  .xpath = "count(/root/line)",
                  .value = "0"},
        // With any CR, an LF alone stays inside its line, as before.
        InputCase{.name = "LfInsideCrLfLines",
                  .bytes = "a\r\nb\nc\r\n",
                  .xpath = "/root/line/a",
                  .value = "b\nc"},
        // What else went by without a word: tabs, empty rows, control
        // characters, quotes cut after a doubled quote, look-alike text.
        InputCase{.name = "TabSeparated",
                  .bytes = "x\r\n1\t2\t3\r\n4\t5\t6\r\n",
                  .rest = {kTabs},
                  .xpath = "/root/line[1]/x",
                  .value = "1\t2\t3"},
        InputCase{.name = "TabsInAFewValuesOnly",
                  .bytes = "x,y\r\na\tb,c\r\nd,e\r\nf,g\r\n",
                  .xpath = "/root/line[1]/x",
                  .value = "a\tb"},
        InputCase{.name = "TrailingEmptyRows",
                  .bytes = "a,b\r\n1,2\r\n,\r\n\r\n",
                  .rest = {Empty("3行目、4行目", 2, "（ファイルの終わりにある空の行です）。")},
                  .xpath = "count(/root/line)",
                  .value = "3"},
        InputCase{.name = "CrCrLfLineEnds",
                  .bytes = "a,b\r\r\n1,2\r\r\n3,4\r\r\n",
                  .rest = {Empty("2行目、4行目、6行目", 3,
                                 "（行末がCR CR LFなので、各行の後に空の行があります）。")},
                  .xpath = "count(/root/line)",
                  .value = "5"},
        InputCase{.name = "RowOfEmptyCellsAmongOthers",
                  .bytes = "a,b\r\n,,\r\n1,2\r\n",
                  .rest = {Empty("2行目", 1, "。")},
                  .xpath = "/root/line[2]/b",
                  .value = "2"},
        InputCase{.name = "EscapeInAValue",
                  .bytes = "a\r\nx\x1By\r\n",
                  .rest = {Control("2行目", "001B")},
                  .xpath = "/root/line/a",
                  .value = "REFUSED"},
        InputCase{.name = "NulInAValueFailsStrict",
                  .bytes = std::string("a\r\nx\0y\r\n", 8),
                  .encoding = DocumentEncoding::Utf8,
                  .outcome = Outcome::NotWritten,
                  .first = std::string(msg::kNotWritten),
                  .rest = {Control("2行目", "0000")},
                  .strict = true},
        InputCase{.name = "TabInAValueIsNoControl",
                  .bytes = "a\r\nx\ty\r\n",
                  .xpath = "/root/line/a",
                  .value = "x\ty"},
        InputCase{
            .name = "QuoteCutJustAfterADoubledQuote",
            .bytes = "name,code\r\n\"Lit. \"\"E\"\", building 2\",X\r\n",
            .rest =
                {"注意: 2行目" + kSplit,
                 "注意: 2行目に1行目より多くの値があり、合わせて 1 個の値は書き出されていません。"},
            .xpath = "/root/line/name",
            .value = "\"Lit. \"\"E\"\""},
        InputCase{.name = "LoneQuoteIsACutValue",
                  .bytes = "a,b\r\n\",x\r\n",
                  .rest = {"注意: 2行目" + kSplit},
                  .xpath = "/root/line/a",
                  .value = "\""},
        InputCase{.name = "WholeQuotedValueEndingInADoubledQuote",
                  .bytes = "a\r\n\"x\"\"\"\r\n",
                  .xpath = "/root/line/a",
                  .value = "\"x\"\"\""},
        // UTF-8 read as code page 932 because one byte of it is not UTF-8.
        InputCase{.name = "Utf8WithOneCp932Character",
                  .bytes = "city\r\nZ\xC3\xBCrich\r\n\x93\xFA\r\n",
                  .rest = {LookAlike("2行目", "Zﾃｼrich")},
                  .xpath = "/root/line[1]/city",
                  .value = "Zﾃｼrich"},
        InputCase{.name = "Latin1RegisteredSign",
                  .bytes = "mark\r\nAB\xAE"
                           "C\r\n",
                  .encoding = DocumentEncoding::Utf8,
                  .rest = {LookAlike("2行目", "ABｮC")},
                  .xpath = "/root/line/mark",
                  .value = "ABｮC"},
        InputCase{.name = "JapaneseHalfWidthKatakanaIsNoLookAlike",
                  .bytes = Sjis("品名,備考\r\nCDｹｰｽ,ﾊﾟｿｺﾝ用\r\nAｾｯﾄ,ﾃﾚﾋﾞ\r\n"),
                  .xpath = "/root/line[1]/品名",
                  .value = "CDｹｰｽ"},
        InputCase{
            .name = "XmlNamesMadeOfRealNames",
            .bytes = Sjis("Organization Name,価格(円),1列,,a b,a_b\r\n1,2,3,4,5,6\r\n"),
            .rest = {"注意: XMLの名前にするため、1行目のタグ名を変えました: 「Organization "
                     "Name」→「Organization_Name」、「価格(円)」→「価格_円_」、「1列」→「_1列」、"
                     "「」→「td4」、「a b」→「a_b_2」"},
            .xpath = "/root/line/価格_円_",
            .value = "2",
            .xml_names = true},
        InputCase{.name = "XmlNamesOfUtf8IntoUtf8",
                  .bytes = "Zürich 1,😀\n1,2\n",
                  .encoding = DocumentEncoding::Utf8,
                  .rest = {kAsUtf8,
                           "注意: XMLの名前にするため、1行目のタグ名を変えました: 「Zürich "
                           "1」→「Zürich_1」",
                           kLf},
                  .xpath = "/root/line/*[2]",
                  .value = "2",
                  .xml_names = true},
        // Faults planted in the warnings' code that the
        // suite let through before.
        InputCase{.name = "QuotedNamesAreSplitWithQuotes",
                  .bytes = "\"a,b\",c\r\n1,2\r\n",
                  .rest = {kBadNames + "「a,b」（1列目）"},
                  .xpath = "/root/line/c",
                  .value = "REFUSED",
                  .quotes = true},
        InputCase{.name = "DelInANameIsAControlCharacter",
                  .bytes = "a\x7F,b\r\n1,2\r\n",
                  .rest = {kBadNames + "「a（制御文字 U+007F）」（1列目）"},
                  .xpath = "/root/line/b",
                  .value = "REFUSED"},
        InputCase{.name = "SurplusValuesOnTheQuotedRoute",
                  .bytes = "a\r\n\"1,x\",,3,\r\n",
                  .rest = {Extra("2行目", 1)},
                  .xpath = "/root/line/a",
                  .value = "1,x",
                  .quotes = true},
        InputCase{.name = "SurplusValuesCountedOverManyBlocks",
                  .bytes = "a\r\n" + ManyValues() + "\r\n",
                  .rest = {Extra("2行目", 5000)},
                  .xpath = "/root/line/a",
                  .value = "x"},
        InputCase{.name = "SurplusValuesCountedByTheLookOut",
                  .bytes = "",
                  .rest = {Extra("2行目", 600000)},
                  .xpath = "/root/line/a",
                  .value = "x",
                  .make = LargeManyValues},
        InputCase{.name = "StrictCharactersNotedWhileReading",
                  .bytes = "a\r\n" + StraddlingBlocks() + "\r\n",
                  .rest = {"注意: 「～」「∥」「－」「￠」「￡」 ほか 1 件" + kStrictReaders},
                  .xpath = "contains(/root/line/a, \"〜\")",
                  .value = "true"},
        InputCase{
            .name = "XmlNamesPassStrict",
            .bytes = Sjis("価格(円)\r\n1\r\n"),
            .rest =
                {"注意: XMLの名前にするため、1行目のタグ名を変えました: 「価格(円)」→「価格_円_」"},
            .xpath = "/root/line/価格_円_",
            .value = "1",
            .strict = true,
            .xml_names = true},
        // ISO-8859-1: ü is 0xFC, a lead byte whose pair with r is no character.
        InputCase{.name = "Latin1Zuerich",
                  .bytes = "city\r\nZ\xFCrich\r\n",
                  .outcome = Outcome::InvalidInput,
                  .first = std::string(msg::kInvalidInput),
                  .rest = {"{path}", "2行目"}},
        InputCase{.name = "TwoHundredAndTwoLfLines",
                  .bytes =
                      [] {
                          std::string s;
                          // With no CR in the text each LF ends a line, which gives 202 lines: one
                          // of names and 201 below it.
                          for (int i = 0; i < 202; ++i) s += "x\n";
                          return s;
                      }(),
                  .outcome = Outcome::TooManyLines,
                  .first = std::string(msg::kTooManyLines),
                  .rest = {"{path}"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Every character of the planes read from UTF-8 and written into a UTF-8
// document comes out as it went in; into a code page 932 document, as the
// same character or as a reference to it.
TEST(Utf8Input, EveryCharacterComesBackAsItWent) {
    // All the characters stand in one value of one row, 194,525 of them, so a single document
    // tests them together.
    std::string value;
    for (std::uint32_t cp = 0x20; cp < 0x30000; ++cp) {
        // Surrogates are no characters in UTF-8, a comma would cut the value in two, and U+FFFE
        // and U+FFFF are not allowed in XML 1.0. Starting at 0x20 leaves out CR and LF, which
        // could end the line.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == ',' || cp == 0xFFFE || cp == 0xFFFF) continue;
        value += Utf8Of(cp);
    }
    const std::string input = "v\r\n" + value + "\r\n";
    // The markup characters are among them, so the expected text goes through the same escaping as
    // the writer's. This test is about the encoding and not about the escapes themselves.
    const std::string expected = "<v>" + EscapeItem(value) + "</v>";
    for (const DocumentEncoding encoding : {DocumentEncoding::Utf8, DocumentEncoding::ShiftJis}) {
        LineStore store;
        ASSERT_EQ(ReadInputBytes(input, InputEncoding::Auto, store).status, ReadStatus::Ok);
        // Were the input read as code page 932 instead, the comparison below would fail for a
        // reason hard to see.
        ASSERT_TRUE(store.reading.utf8);
        ConvertJob job;
        job.encoding = encoding;
        StringSink out;
        Findings findings;
        ASSERT_EQ(WriteDocument(out, job, store, &findings), WriteStatus::Ok);
        std::string text = out.bytes;
        if (encoding == DocumentEncoding::ShiftJis) {
            std::string decoded;
            // Decoding the whole document also shows that each byte written is valid code page
            // 932.
            ASSERT_TRUE(cp932::Decode(out.bytes, decoded));
            // The references back into their characters.
            text.clear();
            for (std::size_t i = 0; i < decoded.size();) {
                // The value's own "&" is followed by "'", so "&#x" does not come from the text as
                // it stood.
                if (decoded.compare(i, 3, "&#x") == 0) {
                    const std::size_t semi = decoded.find(';', i);
                    // For "&#xE9;" at i = 0 the semicolon is at 5, so two digits from 3 on are
                    // read in base 16: 0xE9, which goes back as é. The walk goes on at 6, behind
                    // the semicolon.
                    text += Utf8Of(static_cast<std::uint32_t>(
                        std::stoul(decoded.substr(i + 3, semi - i - 3), nullptr, 16)));
                    i = semi + 1;
                } else {
                    // Copying byte by byte is enough, because in UTF-8 no byte of a longer
                    // character equals "&".
                    text += decoded[i++];
                }
            }
            // Code page 932 has far fewer characters than the value, so most must have become
            // references. Without this a writer that replaced nothing and reported nothing could
            // not be told apart here.
            EXPECT_GT(findings.references.total, 100000u);
        } else {
            // UTF-8 can hold every character of the value, so a single reference would already be
            // one too many.
            EXPECT_EQ(findings.references.total, 0u);
        }
        EXPECT_NE(text.find(expected), std::string::npos) << static_cast<int>(encoding);
    }
}

// What the facts tell does not hang on where the pieces of the input end.
TEST(InputFacts, TheSameInPiecesOfEverySize) {
    // The inputs are chosen for their cuts: the byte-order mark of three bytes, the UTF-16 mark,
    // characters of two, three and four bytes, and two that break off early, E6 97 of 日 and F0 9F
    // 98 of 😀. Shift-JIS and plain text stand for input that is not UTF-8 and for input that shows
    // nothing.
    const std::vector<std::string> inputs = {kBom + "a\n",       "\xFF\xFE", "名前\r\n",
                                             "Zürich 😀",         "\xE6\x97", "ab\xE6\x97\xA5\r",
                                             Sjis("日本語\r\n"), "plain\n",  "\xF0\x9F\x98"};
    for (const std::string& input : inputs) {
        InputFacts whole;
        whole.Feed(input.data(), input.size());
        // End has to follow the last Feed: only then is it known that a character begun will not
        // be completed.
        whole.End();
        // Pieces of 1 and 2 cut the mark and the three-byte characters, and even pieces of 3 cut
        // one of four bytes.
        for (std::size_t piece = 1; piece <= 3; ++piece) {
            InputFacts f;
            for (std::size_t at = 0; at < input.size(); at += piece) {
                f.Feed(input.data() + at, std::min(piece, input.size() - at));
            }
            f.End();
            EXPECT_EQ(f.mark(), whole.mark()) << input;
            EXPECT_EQ(f.cr(), whole.cr()) << input;
            EXPECT_EQ(f.lf(), whole.lf()) << input;
            EXPECT_EQ(f.valid_utf8(), whole.valid_utf8()) << input << " " << piece;
            EXPECT_EQ(f.beyond_ascii(), whole.beyond_ascii()) << input;
        }
    }
    // The loop above only compares one way of feeding with another, so an error common to both
    // would go unseen. This states the answer itself for a character that breaks off.
    InputFacts cut;
    cut.Feed("\xE6\x97", 2);
    cut.End();
    EXPECT_FALSE(cut.valid_utf8());
}

// Read from a pipe (no second look at the file), as from a file.
TEST(Utf8Input, StandardInputIsReadAgainFromItsCopy) {
    TempDir dir;
    const std::string input = "名前\n田中\n";
    WriteFile(dir / "in.csv", input);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Written before anyone reads, in the same thread. That works because the 14 bytes fit into
    // the pipe's buffer; an input larger than the buffer would block here for good. The writing
    // end is then closed, as the reader would otherwise wait for more and never see the end.
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    LineStore piped;
    ASSERT_EQ(ReadInput(fds[0], InputEncoding::Auto, piped, Noting::Values).status, ReadStatus::Ok);
    ::close(fds[0]);
    LineStore file;
    // The same bytes from a file, which can be read a second time by going back to its start, as a
    // pipe cannot.
    const int fd = ::open((dir / "in.csv").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ReadInput(fd, InputEncoding::Auto, file, Noting::Values).status, ReadStatus::Ok);
    ::close(fd);
    // Both stores have to show the same reading, so the way the input came in leaves no trace.
    for (const LineStore* s : {&piped, &file}) {
        EXPECT_TRUE(s->reading.utf8);
        EXPECT_TRUE(s->reading.lf_lines);
        ASSERT_EQ(s->linecount, 2);
        // Lines are stored in code page 932 although the input was UTF-8, so the expected text is
        // encoded too. Index 0 holds the names.
        EXPECT_EQ(s->csvline[1], Sjis("田中"));
    }
}

}  // namespace
}  // namespace tavren
