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

const std::string kBom = "\xEF\xBB\xBF";
const std::string kAsUtf8 =
    "注意: 入力ファイル全体がUTF-8として正しい文字の並びのため、UTF-8として読みました。";
const std::string kAsUtf8ByMark =
    "注意: 入力ファイルの先頭にUTF-8のバイト順マークがあるため、UTF-8として読みました。";
const std::string kCp932Option = "Shift-JISとして読むには --input-encoding cp932 を付けます。";
const std::string kTabs =
    "注意: ほとんどの行に、カンマより多くのタブがあります。タブ区切りのファイルのようですが、"
    "値はカンマだけで区切られ、タブは値の中にそのまま残っています。";
std::string Empty(const std::string& lines, int count, const std::string& why) {
    return "注意: " + lines + "は空か値がすべて空の行なので、値のない行の要素を合わせて " +
           std::to_string(count) + " 個書きました" + why;
}
std::string Control(const std::string& lines, const std::string& code) {
    return "注意: " + lines + "の値に、XML 1.0 では使えない制御文字（U+" + code +
           " など）があります。XMLを読むソフトはこの文書を開けません。";
}
std::string LookAlike(const std::string& lines, const std::string& word) {
    return "注意: " + lines + "に、「" + word +
           "」のように英字の間に半角カナがあります。入力ファイルはShift-JISではなく、別の文字コード"
           "（UTF-8やISO-8859-1など）で書かれているかもしれません。";
}
const std::string kSplit =
    "に、引用符（\"）で始まりカンマで切れた値があります。引用符は値を囲む印としては"
    "読まれず、カンマごとに値が分かれています。"
    "「設定」の「引用符で囲んだ値を読む」をオンにすると、引用符で囲んだ値として読みます。";
const std::string kBadNames =
    "注意: XMLの名前として使えないタグ名があるため、XMLを読むソフトではこの文書を開けません: ";
std::string Extra(const std::string& lines, int values) {
    return "注意: " + lines + "に1行目より多くの値があり、合わせて " + std::to_string(values) +
           " 個の値は書き出されていません。";
}
const std::string kStrictReaders =
    "は、コードページ932にしかない文字か、厳密なShift_JISでは別の文字になる文字です。"
    "\"shift-jis\" を厳密に読むソフト（libxml2 とそれを使うツール、Java）は、これらを読めないか、"
    "別の文字に変えます。"
    "「設定」の「文書を windows-31j で書く」か「文書を UTF-8 で書く」を選ぶと、そのまま読めます。";

// A long value with each of the strict readers' characters straddling the
// end of a 64-byte block.
std::string StraddlingBlocks() {
    std::string value;
    for (const char* c : {"～", "∥", "－", "￠", "￡", "―"}) {
        while (value.size() % 64 != 63) value += 'a';
        value += Sjis(c);
    }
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
    static const std::string input = [] {
        std::string s = "a\r\nx";
        for (int i = 0; i < 600000; ++i) s += ",1";
        return s + "\r\n";
    }();
    return input;
}

const std::string kLf = "注意: 入力ファイルにCRがないため、LFを行の終わりとして読みました。";

std::string References(const std::string& chars, const std::string& example) {
    return "注意: " + chars +
           "はShift-JIS（コードページ932）で表せないため、値の中では数値文字参照（" + example +
           " など）で書きました。XMLを読むソフトは元の文字として読みます。";
}

// The text xmllint gives for an XPath expression over a file, or "FAILED"
// when it refuses the document.
std::string XmllintString(const std::string& path, const std::string& xpath) {
    const std::string command = "xmllint --xpath 'string(" + xpath + ")' '" + path + "' 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return "FAILED";
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (::pclose(p) != 0) return "FAILED: " + out;
    if (!out.empty() && out.back() == '\n') out.pop_back();  // xmllint ends its answer so
    return out;
}

struct InputCase {
    const char* name;
    std::string bytes;  // the input as it stands
    InputEncoding input_encoding = InputEncoding::Auto;
    DocumentEncoding encoding = DocumentEncoding::ShiftJis;
    bool command_line = false;
    Outcome outcome = Outcome::Completed;
    // The message's lines after the first (with "{path}" for the input's path).
    std::string first;
    std::vector<std::string> rest;
    // What xmllint reads back at `xpath`, when the document was written.
    // "REFUSED" when xmllint must refuse the document.
    const char* xpath = nullptr;
    std::string value;
    bool strict = false;
    bool xml_names = false;
    bool quotes = false;
    // Makes the bytes instead, for a large input (made once, when first run).
    const std::string& (*make)() = nullptr;
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class InputTable : public test::ConvertRun, public testing::WithParamInterface<InputCase> {};

TEST_P(InputTable, IsReadAsItShowsAndTold) {
    const InputCase& c = GetParam();
    ConvertJob job = Job();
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
        if (line == "{path}") line = job.csvpass;
        expected += "\n" + line;
    }
    EXPECT_EQ(shown[0].text, expected);
    EXPECT_EQ(shown[0].outcome, c.outcome);
    if (c.outcome != Outcome::Completed) {
        EXPECT_FALSE(std::filesystem::exists(job.xmlpass));
        return;
    }
    ASSERT_NE(c.xpath, nullptr);
    if (c.value == "REFUSED") {
        EXPECT_EQ(XmllintString(job.xmlpass, c.xpath).rfind("FAILED", 0), 0u);
    } else {
        EXPECT_EQ(XmllintString(job.xmlpass, c.xpath), c.value);
    }
}

const std::string kCompleted(msg::kCompleted);

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputTable,
    testing::Values(
        // UTF-8 whose bytes are valid code page 932 as well: read as UTF-8.
        InputCase{"Utf8ThatIsAlsoCp932",
                  "名前,年齢\r\n田中,30\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {kAsUtf8},
                  "/root/line/名前",
                  "田中"},
        InputCase{"Utf8MarkAndLf",
                  kBom + "名前,年齢\n田中,30\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  true,
                  Outcome::Completed,
                  kCompleted,
                  {kAsUtf8ByMark + kCp932Option, kLf},
                  "/root/line/名前",
                  "田中"},
        InputCase{"Utf8MarkAloneOnAsciiText",
                  kBom + "a,b\r\n1,2\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {kAsUtf8ByMark},
                  "/root/line/a",
                  "1"},
        InputCase{"Utf8LatinLettersBecomeReferences",
                  "name,city\nLa Réunion,Zürich\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {kAsUtf8, kLf, References("「é」「ü」", "&#xE9;")},
                  "/root/line/city",
                  "Zürich"},
        InputCase{"Utf8ToldNeedsNoLineOfItsOwn",
                  "name\r\nx\r\ny😀한\r\n",
                  InputEncoding::Utf8,
                  DocumentEncoding::ShiftJis,
                  true,
                  Outcome::Completed,
                  kCompleted,
                  {References("「😀」「한」", "&#x1F600;") +
                   "--encoding utf-8 で書き出すと、文字のまま書けます。"},
                  "/root/line[2]/name",
                  "y😀한"},
        InputCase{"Utf8IntoUtf8KeepsEveryCharacter",
                  "name,ü\r\n𠮷,¥~\\\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::Utf8,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {kAsUtf8},
                  "/root/line/ü",
                  "¥~\\"},
        InputCase{"Utf8NameIntoUtf8",
                  "name,ü\r\n𠮷,¥~\\\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::Utf8,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {kAsUtf8},
                  "/root/line/name",
                  "𠮷"},
        InputCase{
            "Utf8NameThatCp932Lacks",
            "name,Zürich\r\nx,y\r\n",
            InputEncoding::Auto,
            DocumentEncoding::Windows31j,
            true,
            Outcome::UnencodableName,
            std::string(msg::kUnencodableColumnName),
            {"{path}", "「Zürich」（2列目）の「ü」", "--encoding utf-8 で書き出してください。"},
            nullptr,
            ""},
        InputCase{"Utf16LittleEndian",
                  std::string("\xFF\xFE"
                              "a\0,\0b\0",
                              8),
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::InvalidInput,
                  std::string(msg::kUtf16Input),
                  {"{path}"},
                  nullptr,
                  ""},
        InputCase{"Utf16BigEndian",
                  std::string("\xFE\xFF\0a\0,\0b", 8),
                  InputEncoding::Cp932,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::InvalidInput,
                  std::string(msg::kUtf16Input),
                  {"{path}"},
                  nullptr,
                  ""},
        InputCase{"Cp932ToldUtf8",
                  Sjis("名前\r\n日本\r\n"),
                  InputEncoding::Utf8,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::InvalidInput,
                  std::string(msg::kInvalidUtf8Input),
                  {"{path}", "1行目"},
                  nullptr,
                  ""},
        InputCase{"Utf8ToldCp932ReadsAsToday",
                  "name\r\nLa Réunion\r\n",
                  InputEncoding::Cp932,
                  DocumentEncoding::Utf8,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {LookAlike("2行目", "Rﾃｩunion")},
                  "/root/line/name",
                  "La Rﾃｩunion"},
        InputCase{"Cp932Japanese",
                  Sjis("品名,価格\r\nりんご,120\r\n"),
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {},
                  "/root/line/品名",
                  "りんご"},
        InputCase{"Cp932LfOnly",
                  Sjis("品名,価格\nりんご,120\n梨,90"),
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {kLf},
                  "/root/line[2]/価格",
                  "90"},
        InputCase{"AsciiLfOnlyIsNotUtf8",
                  "a,b\n1,2\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {kLf},
                  "/root/line/b",
                  "2"},
        // One line and no line end at all: nothing to say about LF.
        InputCase{"LoneLineWithoutLf",
                  "a,b",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {},
                  "count(/root/line)",
                  "0"},
        // With any CR, an LF alone stays inside its line, as before.
        InputCase{"LfInsideCrLfLines",
                  "a\r\nb\nc\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {},
                  "/root/line/a",
                  "b\nc"},
        // What else went by without a word: tabs, empty rows, control
        // characters, quotes cut after a doubled quote, look-alike text.
        InputCase{"TabSeparated",
                  "x\r\n1\t2\t3\r\n4\t5\t6\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {kTabs},
                  "/root/line[1]/x",
                  "1\t2\t3"},
        InputCase{"TabsInAFewValuesOnly",
                  "x,y\r\na\tb,c\r\nd,e\r\nf,g\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {},
                  "/root/line[1]/x",
                  "a\tb"},
        InputCase{"TrailingEmptyRows",
                  "a,b\r\n1,2\r\n,\r\n\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {Empty("3行目、4行目", 2, "（ファイルの終わりにある空の行です）。")},
                  "count(/root/line)",
                  "3"},
        InputCase{"CrCrLfLineEnds",
                  "a,b\r\r\n1,2\r\r\n3,4\r\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {Empty("2行目、4行目、6行目", 3,
                         "（行末がCR CR LFなので、各行の後に空の行があります）。")},
                  "count(/root/line)",
                  "5"},
        InputCase{"RowOfEmptyCellsAmongOthers",
                  "a,b\r\n,,\r\n1,2\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {Empty("2行目", 1, "。")},
                  "/root/line[2]/b",
                  "2"},
        InputCase{"EscapeInAValue",
                  "a\r\nx\x1By\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {Control("2行目", "001B")},
                  "/root/line/a",
                  "REFUSED"},
        InputCase{"NulInAValueFailsStrict",
                  std::string("a\r\nx\0y\r\n", 8),
                  InputEncoding::Auto,
                  DocumentEncoding::Utf8,
                  false,
                  Outcome::NotWritten,
                  std::string(msg::kNotWritten),
                  {Control("2行目", "0000")},
                  nullptr,
                  "",
                  true},
        InputCase{"TabInAValueIsNoControl",
                  "a\r\nx\ty\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {},
                  "/root/line/a",
                  "x\ty"},
        InputCase{
            "QuoteCutJustAfterADoubledQuote",
            "name,code\r\n\"Lit. \"\"E\"\", building 2\",X\r\n",
            InputEncoding::Auto,
            DocumentEncoding::ShiftJis,
            false,
            Outcome::Completed,
            kCompleted,
            {"注意: 2行目" + kSplit,
             "注意: 2行目に1行目より多くの値があり、合わせて 1 個の値は書き出されていません。"},
            "/root/line/name",
            "\"Lit. \"\"E\"\""},
        InputCase{"LoneQuoteIsACutValue",
                  "a,b\r\n\",x\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {"注意: 2行目" + kSplit},
                  "/root/line/a",
                  "\""},
        InputCase{"WholeQuotedValueEndingInADoubledQuote",
                  "a\r\n\"x\"\"\"\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {},
                  "/root/line/a",
                  "\"x\"\"\""},
        // UTF-8 read as code page 932 because one byte of it is not UTF-8.
        InputCase{"Utf8WithOneCp932Character",
                  "city\r\nZ\xC3\xBCrich\r\n\x93\xFA\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {LookAlike("2行目", "Zﾃｼrich")},
                  "/root/line[1]/city",
                  "Zﾃｼrich"},
        InputCase{"Latin1RegisteredSign",
                  "mark\r\nAB\xAE"
                  "C\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::Utf8,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {LookAlike("2行目", "ABｮC")},
                  "/root/line/mark",
                  "ABｮC"},
        InputCase{"JapaneseHalfWidthKatakanaIsNoLookAlike",
                  Sjis("品名,備考\r\nCDｹｰｽ,ﾊﾟｿｺﾝ用\r\nAｾｯﾄ,ﾃﾚﾋﾞ\r\n"),
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {},
                  "/root/line[1]/品名",
                  "CDｹｰｽ"},
        InputCase{"XmlNamesMadeOfRealNames",
                  Sjis("Organization Name,価格(円),1列,,a b,a_b\r\n1,2,3,4,5,6\r\n"),
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {"注意: XMLの名前にするため、1行目のタグ名を変えました: 「Organization "
                   "Name」→「Organization_Name」、「価格(円)」→「価格_円_」、「1列」→「_1列」、"
                   "「」→「td4」、「a b」→「a_b_2」"},
                  "/root/line/価格_円_",
                  "2",
                  false,
                  true},
        InputCase{"XmlNamesOfUtf8IntoUtf8",
                  "Zürich 1,😀\n1,2\n",
                  InputEncoding::Auto,
                  DocumentEncoding::Utf8,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {kAsUtf8,
                   "注意: XMLの名前にするため、1行目のタグ名を変えました: 「Zürich "
                   "1」→「Zürich_1」",
                   kLf},
                  "/root/line/*[2]",
                  "2",
                  false,
                  true},
        // Faults planted in the warnings' code that the
        // suite let through before.
        InputCase{"QuotedNamesAreSplitWithQuotes",
                  "\"a,b\",c\r\n1,2\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {kBadNames + "「a,b」（1列目）"},
                  "/root/line/c",
                  "REFUSED",
                  false,
                  false,
                  true},
        InputCase{"DelInANameIsAControlCharacter",
                  "a\x7F,b\r\n1,2\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {kBadNames + "「a（制御文字 U+007F）」（1列目）"},
                  "/root/line/b",
                  "REFUSED"},
        InputCase{"SurplusValuesOnTheQuotedRoute",
                  "a\r\n\"1,x\",,3,\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {Extra("2行目", 1)},
                  "/root/line/a",
                  "1,x",
                  false,
                  false,
                  true},
        InputCase{"SurplusValuesCountedOverManyBlocks",
                  "a\r\n" + ManyValues() + "\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {Extra("2行目", 5000)},
                  "/root/line/a",
                  "x"},
        InputCase{"SurplusValuesCountedByTheLookOut",
                  "",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {Extra("2行目", 600000)},
                  "/root/line/a",
                  "x",
                  false,
                  false,
                  false,
                  LargeManyValues},
        InputCase{"StrictCharactersNotedWhileReading",
                  "a\r\n" + StraddlingBlocks() + "\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::Completed,
                  kCompleted,
                  {"注意: 「～」「∥」「－」「￠」「￡」 ほか 1 件" + kStrictReaders},
                  "contains(/root/line/a, \"〜\")",
                  "true"},
        InputCase{
            "XmlNamesPassStrict",
            Sjis("価格(円)\r\n1\r\n"),
            InputEncoding::Auto,
            DocumentEncoding::ShiftJis,
            false,
            Outcome::Completed,
            kCompleted,
            {"注意: XMLの名前にするため、1行目のタグ名を変えました: 「価格(円)」→「価格_円_」"},
            "/root/line/価格_円_",
            "1",
            true,
            true},
        // ISO-8859-1: ü is 0xFC, a lead byte whose pair with r is no character.
        InputCase{"Latin1Zuerich",
                  "city\r\nZ\xFCrich\r\n",
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::InvalidInput,
                  std::string(msg::kInvalidInput),
                  {"{path}", "2行目"},
                  nullptr,
                  ""},
        InputCase{"TwoHundredAndTwoLfLines",
                  [] {
                      std::string s;
                      for (int i = 0; i < 202; ++i) s += "x\n";
                      return s;
                  }(),
                  InputEncoding::Auto,
                  DocumentEncoding::ShiftJis,
                  false,
                  Outcome::TooManyLines,
                  std::string(msg::kTooManyLines),
                  {"{path}"},
                  nullptr,
                  ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Every character of the planes read from UTF-8 and written into a UTF-8
// document comes out as it went in; into a code page 932 document, as the
// same character or as a reference to it.
TEST(Utf8Input, EveryCharacterComesBackAsItWent) {
    std::string value;
    for (std::uint32_t cp = 0x20; cp < 0x30000; ++cp) {
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == ',' || cp == 0xFFFE || cp == 0xFFFF) continue;
        value += Utf8Of(cp);
    }
    const std::string input = "v\r\n" + value + "\r\n";
    const std::string expected = "<v>" + EscapeItem(value) + "</v>";
    for (const DocumentEncoding encoding : {DocumentEncoding::Utf8, DocumentEncoding::ShiftJis}) {
        LineStore store;
        ASSERT_EQ(ReadInputBytes(input, InputEncoding::Auto, store).status, ReadStatus::Ok);
        ASSERT_TRUE(store.reading.utf8);
        ConvertJob job;
        job.encoding = encoding;
        StringSink out;
        Findings findings;
        ASSERT_EQ(WriteDocument(out, job, store, &findings), WriteStatus::Ok);
        std::string text = out.bytes;
        if (encoding == DocumentEncoding::ShiftJis) {
            std::string decoded;
            ASSERT_TRUE(cp932::Decode(out.bytes, decoded));
            // The references back into their characters.
            text.clear();
            for (std::size_t i = 0; i < decoded.size();) {
                if (decoded.compare(i, 3, "&#x") == 0) {
                    const std::size_t semi = decoded.find(';', i);
                    text += Utf8Of(static_cast<std::uint32_t>(
                        std::stoul(decoded.substr(i + 3, semi - i - 3), nullptr, 16)));
                    i = semi + 1;
                } else {
                    text += decoded[i++];
                }
            }
            EXPECT_GT(findings.references.total, 100000u);
        } else {
            EXPECT_EQ(findings.references.total, 0u);
        }
        EXPECT_NE(text.find(expected), std::string::npos) << static_cast<int>(encoding);
    }
}

// What the facts tell does not hang on where the pieces of the input end.
TEST(InputFacts, TheSameInPiecesOfEverySize) {
    const std::vector<std::string> inputs = {kBom + "a\n",       "\xFF\xFE", "名前\r\n",
                                             "Zürich 😀",         "\xE6\x97", "ab\xE6\x97\xA5\r",
                                             Sjis("日本語\r\n"), "plain\n",  "\xF0\x9F\x98"};
    for (const std::string& input : inputs) {
        InputFacts whole;
        whole.Feed(input.data(), input.size());
        whole.End();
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
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    LineStore piped;
    ASSERT_EQ(ReadInput(fds[0], InputEncoding::Auto, piped, Noting::Values).status, ReadStatus::Ok);
    ::close(fds[0]);
    LineStore file;
    const int fd = ::open((dir / "in.csv").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ReadInput(fd, InputEncoding::Auto, file, Noting::Values).status, ReadStatus::Ok);
    ::close(fd);
    for (const LineStore* s : {&piped, &file}) {
        EXPECT_TRUE(s->reading.utf8);
        EXPECT_TRUE(s->reading.lf_lines);
        ASSERT_EQ(s->linecount, 2);
        EXPECT_EQ(s->csvline[1], Sjis("田中"));
    }
}

}  // namespace
}  // namespace tavren
