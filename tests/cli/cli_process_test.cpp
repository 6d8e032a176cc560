// SPDX-License-Identifier: MIT
// Runs the built tavren-convert as a child process in a fresh folder and checks its
// exit status, what it printed on which stream, and the files the folder holds afterwards.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "convert/convertzuxml.h"
#include "convert/cp932/cp932.h"
#include "tests/support/childprocess.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using tavren::test::Crlf;
using tavren::test::ReadFile;
using tavren::test::RunIn;
using tavren::test::RunOptions;
using tavren::test::RunResult;
using tavren::test::TempDir;
using tavren::test::WriteFile;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::Not;
using ::testing::StartsWith;

// Shift-JIS bytes of the words used below.
#define SJ_SHOHIN "\x8f\xa4\x95\x69"         // 商品
// Each word is a literal of its own because a hex escape takes in as many hex digits as follow it.
// Escapes are settled before neighbouring literals are joined, so SJ_KAKAKU followed by "a" keeps
// its last byte 0x69. In Shift-JIS a second byte can fall in the ASCII range, as 0x69, the letter
// i, does here, so these words also catch code that treats single bytes as characters.
#define SJ_KAKAKU "\x89\xbf\x8a\x69"         // 価格
#define SJ_BIKO "\x94\xf5\x8d\x6c"           // 備考
#define SJ_RINGO "\x82\xe8\x82\xf1\x82\xb2"  // りんご
#define SJ_NASHI "\x97\x9c"                  // 梨
#define SJ_HINMEI "\x95\x69\x96\xbc"         // 品名

// The last row ends in two empty values, which must give no element at all: the second record of
// kNamedXml holds just its first column. The third value of the row before it holds the characters
// that have to be escaped.
const std::string kInput = Crlf({
    SJ_SHOHIN "," SJ_KAKAKU "," SJ_BIKO,
    SJ_RINGO ",120,a<b&c",
    SJ_NASHI ",,",
});

// Compared byte for byte, including the space after "version=". Declared() searches for the
// encoding attribute exactly as it is spelled here, so a change to that part has to be made in
// both places.
#define XML_DECL "<?xml version= \"1.0\" encoding=\"shift-jis\" standalone=\"no\"?>"

// The document of kInput under the default options. The line ends, the blank lines around records
// and the five spaces before a value are all part of the comparison, so a change of layout in the
// converter shows up in each test that uses this constant.
const std::string kNamedXml = Crlf({
    XML_DECL,
    "",
    "<root>",
    "",
    "<line>",
    "     <" SJ_SHOHIN ">" SJ_RINGO "</" SJ_SHOHIN ">",
    "     <" SJ_KAKAKU ">120</" SJ_KAKAKU ">",
    "     <" SJ_BIKO ">a&lt;b&amp;c</" SJ_BIKO ">",
    "</line>",
    "",
    "<line>",
    "     <" SJ_SHOHIN ">" SJ_NASHI "</" SJ_SHOHIN ">",
    "</line>",
    "",
    "</root>",
});

// --no-header --root 品名 --line row --xsl "a&b.xsl"
const std::string kNumberedXml = Crlf({
    XML_DECL,
    "<?xml-stylesheet type=\"text/xsl\" href=\"a&b.xsl\" ?>",
    "",
    "<" SJ_HINMEI ">",
    "",
    "<row>",
    "     <td1>" SJ_SHOHIN "</td1>",
    "     <td2>" SJ_KAKAKU "</td2>",
    "     <td3>" SJ_BIKO "</td3>",
    "</row>",
    "",
    "<row>",
    "     <td1>" SJ_RINGO "</td1>",
    "     <td2>120</td2>",
    "     <td3>a&lt;b&amp;c</td3>",
    "</row>",
    "",
    "<row>",
    "     <td1>" SJ_NASHI "</td1>",
    "</row>",
    "",
    "</" SJ_HINMEI ">",
});

// A name that is not an XML name and a value beyond line 0's.
const std::string kWarnedInput = Crlf({"a b,c", "1,2,3"});
// The name that is not an XML name is still written unchanged as the element name, and the third
// value of the data row is dropped. Both are reported as warnings while the run succeeds, which is
// why this text is not well-formed XML.
const std::string kWarnedXml = Crlf({
    XML_DECL,
    "",
    "<root>",
    "",
    "<line>",
    "     <a b>1</a b>",
    "     <c>2</c>",
    "</line>",
    "",
    "</root>",
});
const auto kWarnings = AllOf(StartsWith("注意: "), HasSubstr("「a b」（1列目）"),
                             HasSubstr("\n注意: 2行目に1行目より多くの値があり"), EndsWith("。\n"));

// A document with another declaration; for UTF-8 decoded as well.
std::string Declared(const std::string& sjis, const char* encoding, bool utf8) {
    // The declaration is changed while the text is still Shift-JIS, which works because the
    // attribute is plain ASCII. Decoding comes last, so for UTF-8 the new encoding name and the
    // body go through one conversion together.
    std::string doc = sjis;
    const std::string from = "encoding=\"shift-jis\"";
    // The search has to succeed: with npos as its position, replace throws std::out_of_range. The
    // text passed in must therefore contain the attribute as XML_DECL writes it.
    doc.replace(doc.find(from), from.size(), std::string("encoding=\"") + encoding + "\"");
    if (!utf8) return doc;
    std::string decoded;
    EXPECT_TRUE(tavren::cp932::Decode(doc, decoded));
    return decoded;
}

// Values in double quotes, as spreadsheets write them.
const std::string kQuotedInput =
    Crlf({"name,code", "\"Bonaire, Sint Eustatius and Saba\",BQ", "\"say \"\"hi\"\"\",\"\""});
// Inside quotes a comma belongs to the value and a doubled quote stands for one, which is then
// escaped. A value of two quotes is an empty value and gives no element, just as an empty field
// without quotes does, so the second record has no code.
const std::string kQuotedXml = Crlf({
    XML_DECL,
    "",
    "<root>",
    "",
    "<line>",
    "     <name>Bonaire, Sint Eustatius and Saba</name>",
    "     <code>BQ</code>",
    "</line>",
    "",
    "<line>",
    "     <name>say &quot;hi&quot;</name>",
    "</line>",
    "",
    "</root>",
});
// The same lines without --quotes: quotes are characters, every comma splits.
const std::string kUnquotedXml = Crlf({
    XML_DECL,
    "",
    "<root>",
    "",
    "<line>",
    "     <name>&quot;Bonaire</name>",
    "     <code> Sint Eustatius and Saba&quot;</code>",
    "</line>",
    "",
    "<line>",
    "     <name>&quot;say &quot;&quot;hi&quot;&quot;&quot;</name>",
    "     <code>&quot;&quot;</code>",
    "</line>",
    "",
    "</root>",
});
// Ends in a newline so that a test can append the start of the next line and check both at once,
// as the strict case does with the first notice.
const std::string kNotWrittenLine = "書き出しませんでした。文書に注意する点があります。\n";

// Converted to std::string before the newline is added, so the expected text follows the program's
// own constant and a change of wording there needs no change here.
const std::string kCompletedLine = std::string(tavren::msg::kCompleted) + "\n";
// Marks the messages of exit status 2. The messages of a run that started and then failed, status
// 1, come without it, so the prefix tells a wrong command line from a failed conversion.
const std::string kUsagePrefix = "tavren-convert: ";

// One run of the program and all that can be seen of it afterwards. Since `after` is compared with
// the whole folder, a leftover temporary file fails a case just as a wrong document does.
struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> inputs;  // files placed in the folder before the run
    // In this table 0 means that the run succeeded, 1 that the conversion was refused or failed,
    // and 2 that the command line was not accepted.
    int status;
    // A matcher instead of a string, so that a row can pin the full text with Eq or just the parts
    // that matter when the rest comes from the option library.
    Matcher<const std::string&> out;
    Matcher<const std::string&> err;
    // Every file the folder holds after the run, with its content (inputs included).
    std::map<std::string, std::string> after;
};

// GoogleTest finds this overload by the argument's type and prints the name for a failing case.
// Without it the parameter would be shown as a dump of the object's bytes.
void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

const std::map<std::string, std::string> kIn = {{"in.csv", kInput}};

// A table test whose every case runs in a fresh folder of its own.
template <typename Case>
class InFreshFolder : public ::testing::TestWithParam<Case> {
  protected:
    // Has to stay above dir_: members are initialized in the order of their declaration, and dir_
    // is filled from folder_.path(). In the other order it would read an object that is not yet
    // constructed.
    TempDir folder_;
    const fs::path dir_ = folder_.path();
};
using CliProcess = InFreshFolder<CliCase>;

TEST_P(CliProcess, StatusStreamsAndFiles) {
    const CliCase& c = GetParam();
    // The inputs are written before the run starts, and they are also expected again in `after`,
    // so a run that alters its own input fails the comparison at the end.
    for (const auto& [name, content] : c.inputs) {
        WriteFile(dir_ / name, content);
    }

    // The child works in dir_, so the relative names in the arguments, and an output name derived
    // from the input, land in the folder that is inspected below.
    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, c.args);

    EXPECT_EQ(r.status, c.status);
    EXPECT_THAT(r.out, c.out);
    EXPECT_THAT(r.err, c.err);
    std::map<std::string, std::string> found;
    // Looks at one level and reads each entry as a file, so a case must not leave a subfolder
    // behind. The map sorts by name, which makes the order in which the directory is listed
    // irrelevant.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        found[entry.path().filename().string()] = ReadFile(entry.path());
    }
    EXPECT_EQ(found, c.after);
}

// In the rows with status 1 or 2 standard output is empty and `after` equals `inputs`: a refused
// or failed run changes nothing. Deriving the output name heeds case, so DATA.CSV holds no ".csv"
// and needs an OUTPUT, while the guard against replacing a CSV file ignores case and also stops
// OLD.Csv. The case names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, CliProcess,
    ::testing::Values(
        CliCase{"NamedColumnsToDerivedOutput",
                {"in.csv"},
                kIn,
                0,
                Eq(kCompletedLine),
                IsEmpty(),
                {{"in.csv", kInput}, {"in.xml", kNamedXml}}},
        CliCase{"NumberedColumnsNamesAndStylesheet",
                {"--no-header", "--root", "品名", "--line=row", "--xsl", "a&b.xsl", "in.csv",
                 "out.xml"},
                kIn,
                0,
                Eq(kCompletedLine),
                IsEmpty(),
                {{"in.csv", kInput}, {"out.xml", kNumberedXml}}},
        CliCase{"QuietPrintsNothingOnSuccess",
                {"-q", "in.csv"},
                kIn,
                0,
                IsEmpty(),
                IsEmpty(),
                {{"in.csv", kInput}, {"in.xml", kNamedXml}}},
        CliCase{"WarningsOnStandardErrorAfterTheCompletionLine",
                {"in.csv"},
                {{"in.csv", kWarnedInput}},
                0,
                Eq(kCompletedLine),
                kWarnings,
                {{"in.csv", kWarnedInput}, {"in.xml", kWarnedXml}}},
        CliCase{"QuietKeepsTheWarnings",
                {"-q", "in.csv", "out.xml"},
                {{"in.csv", kWarnedInput}},
                0,
                IsEmpty(),
                kWarnings,
                {{"in.csv", kWarnedInput}, {"out.xml", kWarnedXml}}},
        CliCase{"StrictWithWarningsLeavesTheOldOutput",
                {"--strict", "in.csv", "old.xml"},
                {{"in.csv", kWarnedInput}, {"old.xml", "old content"}},
                1,
                IsEmpty(),
                AllOf(StartsWith(kNotWrittenLine + "注意: "), HasSubstr("「a b」（1列目）"),
                      HasSubstr("\n注意: 2行目に1行目より多くの値があり")),
                {{"in.csv", kWarnedInput}, {"old.xml", "old content"}}},
        CliCase{"StrictWithWarningsCreatesNoOutput",
                {"--strict", "-q", "in.csv"},
                {{"in.csv", kWarnedInput}},
                1,
                IsEmpty(),
                StartsWith(kNotWrittenLine),
                {{"in.csv", kWarnedInput}}},
        CliCase{"StrictWithoutWarningsWrites",
                {"--strict", "in.csv"},
                kIn,
                0,
                Eq(kCompletedLine),
                IsEmpty(),
                {{"in.csv", kInput}, {"in.xml", kNamedXml}}},
        CliCase{"EncodingShiftJisIsTheDefault",
                {"--encoding", "shift-jis", "in.csv"},
                kIn,
                0,
                Eq(kCompletedLine),
                IsEmpty(),
                {{"in.csv", kInput}, {"in.xml", kNamedXml}}},
        CliCase{"EncodingWindows31j",
                {"--encoding=windows-31j", "in.csv"},
                kIn,
                0,
                Eq(kCompletedLine),
                IsEmpty(),
                {{"in.csv", kInput}, {"in.xml", Declared(kNamedXml, "windows-31j", false)}}},
        CliCase{"EncodingUtf8",
                {"--encoding", "utf-8", "--no-header", "--root", "品名", "--line=row", "--xsl",
                 "a&b.xsl", "in.csv", "out.xml"},
                kIn,
                0,
                Eq(kCompletedLine),
                IsEmpty(),
                {{"in.csv", kInput}, {"out.xml", Declared(kNumberedXml, "UTF-8", true)}}},
        CliCase{"EncodingUnknown",
                {"--encoding", "latin-1", "in.csv"},
                kIn,
                2,
                IsEmpty(),
                AllOf(StartsWith(kUsagePrefix), HasSubstr("latin-1")),
                {{"in.csv", kInput}}},
        CliCase{"QuotesReadQuotedCommas",
                {"--quotes", "in.csv"},
                {{"in.csv", kQuotedInput}},
                0,
                Eq(kCompletedLine),
                IsEmpty(),
                {{"in.csv", kQuotedInput}, {"in.xml", kQuotedXml}}},
        CliCase{"WithoutQuotesEveryCommaSplits",
                {"-q", "in.csv"},
                {{"in.csv", kQuotedInput}},
                0,
                IsEmpty(),
                AllOf(StartsWith("注意: 2行目に、引用符"), HasSubstr("--quotes を付けると")),
                {{"in.csv", kQuotedInput}, {"in.xml", kUnquotedXml}}},
        CliCase{"QuotesLeftOpenAreAnInputError",
                {"--quotes", "in.csv", "old.xml"},
                {{"in.csv", Crlf({"a,b", "1,2", "\"open, x"})}, {"old.xml", "old content"}},
                1,
                IsEmpty(),
                AllOf(StartsWith("入力ファイルに閉じていない引用符があります。\n"),
                      HasSubstr("\n3行目")),
                {{"in.csv", Crlf({"a,b", "1,2", "\"open, x"})}, {"old.xml", "old content"}}},
        CliCase{"StandardInputNeedsOutput",
                {"-"},
                {},
                2,
                IsEmpty(),
                AllOf(StartsWith(kUsagePrefix), HasSubstr("OUTPUT")),
                {}},
        CliCase{"EveryCsvOccurrenceReplaced",
                {"--quiet", "in.csv.csv"},
                {{"in.csv.csv", kInput}},
                0,
                IsEmpty(),
                IsEmpty(),
                {{"in.csv.csv", kInput}, {"in.xml.xml", kNamedXml}}},
        CliCase{"ExistingOutputReplaced",
                {"in.csv", "old.xml"},
                {{"in.csv", kInput}, {"old.xml", "stale content that is longer than nothing"}},
                0,
                Eq(kCompletedLine),
                IsEmpty(),
                {{"in.csv", kInput}, {"old.xml", kNamedXml}}},
        CliCase{"CapitalCsvNeedsOutput",
                {"DATA.CSV"},
                {{"DATA.CSV", kInput}},
                2,
                IsEmpty(),
                AllOf(StartsWith(kUsagePrefix), HasSubstr("OUTPUT")),
                {{"DATA.CSV", kInput}}},
        CliCase{"CapitalCsvWithOutput",
                {"-q", "DATA.CSV", "DATA.XML"},
                {{"DATA.CSV", kInput}},
                0,
                IsEmpty(),
                IsEmpty(),
                {{"DATA.CSV", kInput}, {"DATA.XML", kNamedXml}}},
        // An existing .csv file as OUTPUT is most likely an input (tavren-convert *.csv).
        CliCase{"ExistingCsvOutputIsAUsageError",
                {"a.csv", "b.csv"},
                {{"a.csv", kInput}, {"b.csv", kWarnedInput}},
                2,
                IsEmpty(),
                AllOf(StartsWith(kUsagePrefix + "OUTPUT is an existing CSV file"),
                      HasSubstr(".xml"), HasSubstr("--overwrite-csv")),
                {{"a.csv", kInput}, {"b.csv", kWarnedInput}}},
        CliCase{"ExistingCsvOutputInAnyCaseIsAUsageError",
                {"in.csv", "OLD.Csv"},
                {{"in.csv", kInput}, {"OLD.Csv", "old"}},
                2,
                IsEmpty(),
                StartsWith(kUsagePrefix + "OUTPUT is an existing CSV file"),
                {{"in.csv", kInput}, {"OLD.Csv", "old"}}},
        CliCase{"ExistingCsvOutputReplacedWhenMeant",
                {"-q", "--overwrite-csv", "in.csv", "b.CSV"},
                {{"in.csv", kInput}, {"b.CSV", "old"}},
                0,
                IsEmpty(),
                IsEmpty(),
                {{"in.csv", kInput}, {"b.CSV", kNamedXml}}},
        CliCase{"NewCsvOutputIsWritten",
                {"-q", "in.csv", "new.csv"},
                kIn,
                0,
                IsEmpty(),
                IsEmpty(),
                {{"in.csv", kInput}, {"new.csv", kNamedXml}}},
        CliCase{"OutputThatIsTheInputIsRefused",
                {"--overwrite-csv", "in.csv", "./in.csv"},
                kIn,
                1,
                IsEmpty(),
                Eq(std::string(tavren::msg::kSameAsInput) + "\n./in.csv\n"),
                {{"in.csv", kInput}}},
        CliCase{"DoubleDashEndsTheOptions",
                {"-q", "--", "-in.csv", "out.xml"},
                {{"-in.csv", kInput}},
                0,
                IsEmpty(),
                IsEmpty(),
                {{"-in.csv", kInput}, {"out.xml", kNamedXml}}},
        CliCase{"DoubleDashKeepsAnOperandEndingInEquals",
                {"-q", "--", "--root=", "out.xml"},
                {{"--root=", kInput}},
                0,
                IsEmpty(),
                IsEmpty(),
                {{"--root=", kInput}, {"out.xml", kNamedXml}}},
        CliCase{"UnknownOption",
                {"--bogus", "in.csv"},
                kIn,
                2,
                IsEmpty(),
                StartsWith(kUsagePrefix),
                {{"in.csv", kInput}}},
        CliCase{"NoInput", {}, {}, 2, IsEmpty(), StartsWith(kUsagePrefix), {}},
        CliCase{"TooManyArguments",
                {"in.csv", "out.xml", "extra.xml"},
                kIn,
                2,
                IsEmpty(),
                StartsWith(kUsagePrefix),
                {{"in.csv", kInput}}},
        CliCase{"MissingInputFile",
                {"-q", "missing.csv"},
                {},
                1,
                IsEmpty(),
                AllOf(StartsWith(std::string(tavren::msg::kInputUnreadable)), EndsWith("\n")),
                {}},
        CliCase{"OutputFolderMissing",
                {"in.csv", "no-such-folder/out.xml"},
                kIn,
                1,
                IsEmpty(),
                StartsWith(std::string(tavren::msg::kOutputUnwritable)),
                {{"in.csv", kInput}}},
        CliCase{"EmptyRootName",
                {"--root", "", "in.csv"},
                kIn,
                1,
                IsEmpty(),
                StartsWith(std::string(tavren::msg::kMissingTag)),
                {{"in.csv", kInput}}},
        CliCase{"EmptyRootAfterEquals",
                {"--root=", "in.csv", "out.xml"},
                kIn,
                1,
                IsEmpty(),
                StartsWith(std::string(tavren::msg::kMissingTag)),
                {{"in.csv", kInput}}},
        CliCase{"EmptyLineAfterEquals",
                {"--line=", "in.csv", "out.xml"},
                kIn,
                1,
                IsEmpty(),
                StartsWith(std::string(tavren::msg::kMissingTag)),
                {{"in.csv", kInput}}},
        CliCase{"EmptyEncodingAfterEquals",
                {"--encoding=", "in.csv"},
                kIn,
                2,
                IsEmpty(),
                AllOf(StartsWith(kUsagePrefix + "--encoding: "), Not(HasSubstr("in.csv"))),
                {{"in.csv", kInput}}},
        CliCase{"EmptyEncodingAfterEqualsLeavesTheNextArgumentAnOperand",
                {"--encoding=", "utf-8", "in.csv"},
                kIn,
                2,
                IsEmpty(),
                StartsWith(kUsagePrefix + "--encoding: "),
                {{"in.csv", kInput}}},
        CliCase{"EmptyStylesheetAfterEqualsWritesNoInstruction",
                {"-q", "--xsl=", "in.csv", "out.xml"},
                kIn,
                0,
                IsEmpty(),
                IsEmpty(),
                {{"in.csv", kInput}, {"out.xml", kNamedXml}}},
        CliCase{"Help",
                {"--help"},
                {},
                0,
                AllOf(HasSubstr("Usage: tavren-convert"), HasSubstr("--no-header"),
                      HasSubstr("--xsl HREF")),
                IsEmpty(),
                {}},
        CliCase{"Version",
                {"--version"},
                {},
                0,
                Eq("tavren-convert " TAVREN_VERSION "\n"),
                IsEmpty(),
                {}}),
    [](const ::testing::TestParamInfo<CliCase>& p) { return std::string(p.param.name); });

// The option library takes the next argument as the value of "--opt=", which is
// why tavren-convert splits such an argument before the library sees it.
TEST(Cli11, TakesTheNextArgumentAsTheValueOfAnEmptyEquals) {
    CLI::App app;
    // Starts with a value that differs from all arguments, so the check below shows that the
    // parser really stored something else in it.
    std::string root = "root";
    std::vector<std::string> operands;
    app.add_option("--root", root);
    app.add_option("operands", operands);
    // Owns the characters that argv points to. It must not grow or be changed once the pointers
    // are taken, or they would dangle. The first entry stands for the program name, which parse
    // does not treat as an argument.
    std::vector<std::string> args{"tavren-convert", "--root=", "a.csv", "b.csv"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    app.parse(static_cast<int>(argv.size()), argv.data());
    // Traced: "--root=" has nothing after the equals sign, so the library takes "a.csv" for it and
    // just "b.csv" is left as an operand. If a newer library behaves differently, this test fails
    // and shows that the splitting in front of the parser needs another look.
    EXPECT_EQ(root, "a.csv");
    EXPECT_EQ(operands, std::vector<std::string>{"b.csv"});
}

// A fresh folder for one run, removed afterwards.
class CliFault : public ::testing::Test {
  protected:
    void Put(const char* name, const std::string& content) const {
        WriteFile(dir_ / name, content);
    }
    // Reads each entry, so it suits folders that hold plain files. The tests with a FIFO or with a
    // link to a missing file collect names instead, since a read would block on the one and find
    // nothing behind the other.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            found[entry.path().filename().string()] = ReadFile(entry.path());
        }
        return found;
    }
    TempDir folder_;
    const fs::path dir_ = folder_.path();
};

// Shares no beginning with a document, so finding these bytes after a run proves that the output
// was neither replaced nor partly overwritten.
const std::string kOld = "<old>\r\n";

// Sends the run's document through a named temporary file, as on a file system
// without unnamed ones: the library that refuses O_TMPFILE is loaded into the
// run (before AddressSanitizer's runtime, where the run has one).
void WithoutUnnamedTemporary(RunOptions& options) {
    // The variable takes effect when the child program is loaded, so this has to be called before
    // RunIn gets the options. The test process itself keeps using unnamed files.
    options.env.push_back(std::string("LD_PRELOAD=") + TAVREN_NO_UNNAMED_TEMPORARY);
    // AddressSanitizer stops a program at start when another library is loaded ahead of its
    // runtime, which the preload does. The caller's settings are kept and the one that turns this
    // check off is appended: "a=1" becomes "a=1:verify_asan_link_order=0", and an unset or empty
    // variable gives the setting alone, without a leading colon.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env.push_back(std::string("ASAN_OPTIONS=") +
                          (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                          "verify_asan_link_order=0");
}

// An input whose document is about `kib` KiB long: one column of values made
// of ampersands, each written as "&amp;".
std::string BigInput(std::size_t kib) {
    std::string text = "v\r\n";
    // Divides the wanted size by five bytes for each escaped ampersand and by 200 lines, and the
    // added 1 makes up for rounding down. For 512 KiB: 524288 / 5 = 104857, / 200 = 524, plus 1 is
    // 525, so the values take 200 * 525 * 5 = 525000 bytes in the document. The input is about a
    // fifth of that.
    const std::size_t value = kib * 1024 / 5 / 200 + 1;
    for (int i = 0; i < 200; ++i) text.append(value, '&').append("\r\n");
    return text;
}

// Every route a run can take, with the write failing wherever it may: in the
// first buffer, in the middle, on the last byte (a file size limit), or, for
// OUTPUT -, at once (/dev/full). Every cell fails with the message and the
// reason, exit status 1, the old output byte for byte and no temporary file.
struct WriteRoute {
    // Also the key under which DocumentSize keeps its result, so routes that share a name, as
    // "Small" does for files and for standard output, must have the same options and the same
    // input.
    const char* name;
    std::vector<std::string> options = {};  // before INPUT and OUTPUT
    // A function instead of the text itself, so the inputs of more than a megabyte are made when a
    // test asks for them and not while the tests are being registered.
    std::function<std::string()> input;
    bool standard_output = false;  // OUTPUT -
    bool named = false;            // as on a file system without O_TMPFILE
    // What standard error has to begin with. With the default the test compares the complete
    // message; a route that sets another line, like the strict one with warnings, fails for its
    // own reason and is checked by its first line.
    std::string first_line = std::string(tavren::msg::kOutputUnwritable);
};

void PrintTo(const WriteRoute& c, std::ostream* os) {
    *os << c.name;
}

// Where the write fails: the file size limit for a document of `size` bytes,
// or 0 for /dev/full as standard output.
struct FailAt {
    const char* name;
    // Works from the size of the complete document, since the point of failure has to move with
    // the route: another encoding or escaping gives a document of another length.
    std::function<rlim_t(std::size_t size)> limit;
};

void PrintTo(const FailAt& c, std::ostream* os) {
    *os << c.name;
}

// 200 lines of Japanese and ASCII values, some of them to escape.
std::string MixedInput() {
    std::string text = Crlf({SJ_SHOHIN "," SJ_KAKAKU "," SJ_BIKO});
    // The number grows from 0 to 199 * 37 = 7363, so it has one to four digits and the lines
    // differ in length. The two-byte characters and the escapes therefore fall at shifting offsets
    // and not at the same place in each buffer.
    for (int i = 0; i < 200; ++i) {
        text += SJ_RINGO "," + std::to_string(i * 37) + ",a<b&c " SJ_NASHI "\r\n";
    }
    return text;
}

// 200 quoted lines as a spreadsheet writes them.
std::string QuotedInput() {
    // The comma inside the quotes makes the result depend on --quotes: with it the value is one
    // field, without it the line would split into three.
    std::string text = "name,code\r\n";
    for (int i = 0; i < 200; ++i) text += "\"Bonaire, Sint Eustatius and Saba\",BQ\r\n";
    return text;
}

// A name that is not an XML name, then 200 lines.
std::string WarnedInput() {
    // The first column's name holds a space, which is enough for a warning, so a run with --strict
    // refuses this input however large the file size limit is.
    std::string text = "a b,c\r\n";
    for (int i = 0; i < 200; ++i)
        text += std::to_string(i) + ",value " + std::to_string(i) + "\r\n";
    return text;
}

// The same text as the default of WriteRoute::first_line. The test compares the two to decide
// between checking the whole message and checking its first line.
const std::string kWriteFailed = std::string(tavren::msg::kOutputUnwritable);

// The parameter is a pair, a route and a point of failure. Combine builds the pairs, so a new
// route is tried at each point of its suite without being written out again.
class CliWriteFails : public CliFault,
                      public ::testing::WithParamInterface<std::tuple<WriteRoute, FailAt>> {
  protected:
    // The document of the route's run, from a run without a limit (made once).
    std::size_t DocumentSize(const WriteRoute& route) {
        // Static because GoogleTest makes a new fixture object for each test. Kept this way, the
        // size of a route is measured once in the process and then used for its other points of
        // failure.
        static std::map<std::string, std::size_t> sizes;
        if (const auto found = sizes.find(route.name); found != sizes.end()) return found->second;
        // A folder of its own, so the measuring run leaves nothing in dir_, whose full content the
        // test compares later.
        TempDir folder;
        WriteFile(folder.path() / "in.csv", route.input());
        // The route's options take part in the measuring run because they change the length: a
        // Japanese character takes two bytes in Shift-JIS but three in UTF-8.
        std::vector<std::string> args = route.options;
        args.insert(args.end(), {"in.csv", "out.xml"});
        const RunResult r = RunIn(folder.path(), TAVREN_CONVERT_BINARY, args);
        // The strict route with warnings writes nothing: its size is the one
        // that the same run without --strict writes.
        if (r.status != 0) {
            args.erase(std::find(args.begin(), args.end(), "--strict"));
            RunIn(folder.path(), TAVREN_CONVERT_BINARY, args);
        }
        return sizes[route.name] = ReadFile(folder.path() / "out.xml").size();
    }
};

// Measures the document first, then repeats the conversion with a limit below that size, or with
// /dev/full as standard output, and checks that the run reports the failure and leaves the folder
// as it was.
TEST_P(CliWriteFails, FailsTheRunAndKeepsTheOldOutput) {
    const auto& [route, at] = GetParam();
    const std::string input = route.input();
    const std::size_t size = DocumentSize(route);
    // Keeps the smallest limit, 100 bytes, inside the document and no later than the limit in the
    // middle. A shorter document could be complete before the limit is reached, and the test would
    // then expect a failure that cannot happen.
    ASSERT_GT(size, 200u);
    Put("in.csv", input);
    Put("out.xml", kOld);
    RunOptions options;
    if (route.named) WithoutUnnamedTemporary(options);
    std::vector<std::string> args = route.options;
    args.push_back("in.csv");
    std::string reason;
    if (route.standard_output) {
        // On Linux each write to this device fails as if the disk were full, so the failure comes
        // at once and the size measured above plays no part in it.
        options.stdout_file = "/dev/full";
        args.push_back("-");
        reason = "ディスクに空きがありません。";
    } else {
        const rlim_t limit = at.limit(size);
        // Set for the child alone, since the test process still has files of its own to write. A
        // resource limit outlives exec, so the converter starts with it. The limit is captured by
        // value and does not depend on variables of this block.
        options.in_child = [limit] {
            // The soft and the hard limit are equal, so an unprivileged child cannot raise its own
            // limit again.
            const struct rlimit small = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &small);
        };
        args.push_back("out.xml");
        reason = "ファイルが大きすぎます。";
    }

    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, args, options);

    // A write beyond the file size limit sends SIGXFSZ, which ends a process by default. No signal
    // here means that the run took the failure as an error of the write and lived on to report it.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    // No completion line and no part of the document may appear here, and that holds for the
    // routes whose output is standard output as well.
    EXPECT_EQ(r.out, "");
    // The full message has three lines: what failed, the OUTPUT as it was given, and the system's
    // reason. For standard output the middle line is a single dash.
    if (route.first_line == kWriteFailed) {
        EXPECT_EQ(r.err, kWriteFailed + "\n" + (route.standard_output ? "-" : "out.xml") + "\n" +
                             reason + "\n");
    } else {
        EXPECT_THAT(r.err, StartsWith(route.first_line + "\n"));
    }
    // One comparison covers three promises: the input is untouched, the old output still has its
    // bytes, and no temporary file is left under any name.
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"in.csv", input}, {"out.xml", kOld}}));
}

// The limit function is there to complete the pair. The test does not call it for routes to
// standard output, where /dev/full brings about the failure, so the 0 is never set as a limit.
const FailAt kFailAtOnce{"DevFull", [](std::size_t) { return rlim_t{0}; }};
// For a document of 1000 bytes the limits are 100, 500 and 999. The last one lets all but one byte
// through, so the error can first appear when the final buffer is flushed, which is the place
// where it is most easily lost.
const auto kFileColumns = ::testing::Values(
    FailAt{"InTheFirstBuffer", [](std::size_t) { return rlim_t{100}; }},
    FailAt{"InTheMiddle", [](std::size_t size) { return static_cast<rlim_t>(size / 2); }},
    FailAt{"OnTheLastByte", [](std::size_t size) { return static_cast<rlim_t>(size - 1); }});

// Joins both names, so the small route at half its size is called "Small_InTheMiddle". The result
// has to be unique within a suite and use just letters, digits and underscores.
std::string CellName(const ::testing::TestParamInfo<std::tuple<WriteRoute, FailAt>>& p) {
    return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
}

// Nine routes at three points give 27 runs under a limit. The designated initializers have to
// follow the order of the fields in WriteRoute, which matters when a field is added or moved.
INSTANTIATE_TEST_SUITE_P(
    Files, CliWriteFails,
    ::testing::Combine(
        ::testing::Values(
            WriteRoute{.name = "Small", .input = [] { return kInput; }},
            WriteRoute{.name = "Mixed", .input = MixedInput},
            WriteRoute{.name = "MegabyteAndMore", .input = [] { return BigInput(5400); }},
            WriteRoute{
                .name = "StrictWithoutWarnings", .options = {"--strict"}, .input = MixedInput},
            WriteRoute{.name = "StrictWithWarnings",
                       .options = {"--strict"},
                       .input = WarnedInput,
                       .first_line = "書き出しませんでした。文書に注意する点があります。"},
            WriteRoute{.name = "StrictMegabyteAndMore",
                       .options = {"--strict"},
                       .input = [] { return BigInput(5400); }},
            WriteRoute{.name = "Utf8", .options = {"--encoding", "utf-8"}, .input = MixedInput},
            WriteRoute{.name = "Windows31j",
                       .options = {"--encoding", "windows-31j"},
                       .input = MixedInput},
            WriteRoute{.name = "Named", .input = MixedInput, .named = true}),
        kFileColumns),
    CellName);

// A single point of failure is enough here, because /dev/full refuses the first write whatever the
// length of the document. The large route still counts, as its document does not fit the first
// buffers.
INSTANTIATE_TEST_SUITE_P(
    StandardOutput, CliWriteFails,
    ::testing::Combine(
        ::testing::Values(
            WriteRoute{.name = "Small", .input = [] { return kInput; }, .standard_output = true},
            WriteRoute{.name = "Mixed", .input = MixedInput, .standard_output = true},
            WriteRoute{.name = "MegabyteAndMore",
                       .input = [] { return BigInput(5400); },
                       .standard_output = true},
            WriteRoute{.name = "Strict",
                       .options = {"--strict"},
                       .input = MixedInput,
                       .standard_output = true}),
        ::testing::Values(kFailAtOnce)),
    CellName);

// The quoted route, whose end once handed its last buffer on and dropped the
// failure of writing it.
INSTANTIATE_TEST_SUITE_P(
    QuotedFiles, CliWriteFails,
    ::testing::Combine(::testing::Values(WriteRoute{.name = "Quotes",
                                                    .options = {"--quotes"},
                                                    .input = QuotedInput},
                                         WriteRoute{.name = "QuotesMegabyteAndMore",
                                                    .options = {"--quotes"},
                                                    .input = [] { return BigInput(5400); }},
                                         WriteRoute{.name = "QuotesNamed",
                                                    .options = {"--quotes"},
                                                    .input = QuotedInput,
                                                    .named = true}),
                       kFileColumns),
    CellName);

// A suite separate from the quoted files, since the file size limits do not apply to a device. It
// shares the name "Quotes" with them and so reuses the size already measured for it.
INSTANTIATE_TEST_SUITE_P(QuotedStandardOutput, CliWriteFails,
                         ::testing::Combine(::testing::Values(WriteRoute{.name = "Quotes",
                                                                         .options = {"--quotes"},
                                                                         .input = QuotedInput,
                                                                         .standard_output = true}),
                                            ::testing::Values(kFailAtOnce)),
                         CellName);

TEST_F(CliFault, StandardOutputRedirectedToAFileOnALongPath) {
    Put("in.csv", kInput);
    // A file name of 104 characters. The child's /dev/stdout leads through its descriptor to this
    // file, so the converter meets a path much longer than the one on its command line.
    const fs::path target = dir_ / (std::string(100, 'a') + ".xml");
    RunOptions options;
    options.stdout_file = target;
    // -q leaves the completion line out, so the target can be compared with the document alone and
    // standard error has to stay empty.
    const RunResult r =
        RunIn(dir_, TAVREN_CONVERT_BINARY, {"-q", "in.csv", "/dev/stdout"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(target), kNamedXml);
}

struct LimitCase {
    const char* name;
    bool named;  // as on a file system without O_TMPFILE
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class CliFileSizeLimit : public CliFault, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(CliFileSizeLimit, IsAnOutputFailureThatKeepsTheOldOutput) {
    // A document of more than 525000 bytes against a limit of 64 KiB, so the failure comes after
    // roughly an eighth of it, when part of the document is already in the temporary file.
    Put("in.csv", BigInput(512));
    Put("out.xml", kOld);
    RunOptions options;
    if (GetParam().named) WithoutUnnamedTemporary(options);
    options.in_child = [] {
        // The limit counts for each file the child writes, the temporary file included. Reading
        // in.csv is not affected, although that file is larger than the limit.
        const struct rlimit small = {64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &small);
    };
    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, {"in.csv", "out.xml"}, options);
    // As in CliWriteFails, zero shows that SIGXFSZ did not end the run and that the error reached
    // the code that prints the message.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, AllOf(StartsWith(std::string(tavren::msg::kOutputUnwritable)),
                             HasSubstr("ファイルが大きすぎます。")));
    // BigInput gives the same bytes for the same argument, so it can be called again here instead
    // of keeping the text.
    EXPECT_EQ(Files(),
              (std::map<std::string, std::string>{{"in.csv", BigInput(512)}, {"out.xml", kOld}}));
}

INSTANTIATE_TEST_SUITE_P(Temporary, CliFileSizeLimit,
                         ::testing::Values(LimitCase{"Unnamed", false}, LimitCase{"Named", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// An input without end is read up to the most bytes a run takes and no
// further: the run fails with its message under a limit on address space that
// reading on would soon meet, and the old output stays.
struct EndlessCase {
    const char* name;
    // Neither kind of input has an end or a size that could be asked for beforehand, so the run
    // has to count what it reads. The FIFO also delivers in smaller pieces than the device may.
    bool fifo;  // a FIFO whose writer never stops, instead of /dev/zero
};

void PrintTo(const EndlessCase& c, std::ostream* os) {
    *os << c.name;
}

class CliEndlessInput : public CliFault, public ::testing::WithParamInterface<EndlessCase> {};

TEST_P(CliEndlessInput, StopsAtTheMostBytesInBoundedMemory) {
#if defined(__SANITIZE_THREAD__)
    // A gigabyte read under ThreadSanitizer takes its shadow memory many times
    // over (the machine's memory killer ended it); the run has one thread here.
    GTEST_SKIP() << "a gigabyte under ThreadSanitizer";
#endif
    std::string input = "/dev/zero";
    pid_t writer = -1;
    if (GetParam().fifo) {
        input = (dir_ / "in.fifo").string();
        // The FIFO has to exist before the fork, since both the writer and the converter open it
        // by name.
        ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
        // A second process has to write, because opening a FIFO for writing waits until someone
        // reads. In the test process itself that open would block before RunIn could start the
        // reader.
        writer = fork();
        if (writer == 0) {
            const int fd = open(input.c_str(), O_WRONLY);
            static char zeros[65536];
            // Ends when the converter closes its end: the next write then raises SIGPIPE or fails.
            // Until then the pipe's small capacity makes the writer wait for the reader, so it
            // needs no memory beyond its one buffer.
            while (fd >= 0 && write(fd, zeros, sizeof zeros) > 0) {
            }
            // Leaves without running destructors or exit handlers. This child is a copy of the
            // test process, and a normal exit could remove the folder and flush GoogleTest's
            // output a second time.
            _exit(0);
        }
    }
    Put("out.xml", kOld);
    RunOptions options;
    // Not under AddressSanitizer or ThreadSanitizer, which set aside their
    // shadow memory at start, more than such a limit allows.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    options.in_child = [] {
        // 3 GiB of address space, soft and hard. The cast comes before the shift because 3 << 30
        // does not fit a 32-bit int. Memory limits are kept across exec, so the converter runs
        // under this one from its start.
        const struct rlimit space = {rlim_t{3} << 30, rlim_t{3} << 30};
        setrlimit(RLIMIT_AS, &space);
    };
#endif
    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, {input, "out.xml"}, options);
    // Needed even if the run failed early: a writer whose FIFO was never opened for reading would
    // wait in open for good. waitpid then collects it, so no zombie stays behind. The test for a
    // positive number skips both calls when no writer was started.
    if (writer > 0) {
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
    }
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    // The whole of standard error, so the input must be named exactly as it was given. An
    // allocation failure or another reading error would leave a different text.
    EXPECT_EQ(r.err, std::string(tavren::msg::kInputTooLarge) + "\n" + input + "\n");
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), kOld);
    std::vector<std::string> names;  // not read: a FIFO would block
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    // Directory order is not defined, so the names are sorted before they are compared with the
    // expected list, which is written in sorted order.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = GetParam().fifo
                                                  ? std::vector<std::string>{"in.fifo", "out.xml"}
                                                  : std::vector<std::string>{"out.xml"};
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CliEndlessInput,
                         ::testing::Values(EndlessCase{"DevZero", false},
                                           EndlessCase{"Fifo", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The library that the named routes load refuses the unnamed temporary file,
// and the run then writes the document through a named one all the same.
TEST_F(CliFault, WithoutUnnamedTemporaryFilesTheNamedOneTakesTheDocument) {
    Put("in.csv", kInput);
    Put("out.xml", kOld);
    RunOptions options;
    WithoutUnnamedTemporary(options);
    // Lies beside the test folder and not in it, so it does not count in the check of the folder's
    // content. The folder's own name is part of the mark's name, which keeps tests that run side
    // by side apart.
    const fs::path mark = folder_.path().parent_path() / ("refused-" + dir_.filename().string());
    options.env.push_back("TAVREN_TEST_REFUSED_MARK=" + mark.string());
    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, {"in.csv", "out.xml"}, options);
    // Looked up first and removed right after, before the checks, because the mark is outside the
    // folder that is cleared away with the fixture.
    const bool refused = fs::exists(mark);
    fs::remove(mark);
    EXPECT_EQ(r.status, 0) << r.err;
    // Without this check the test could pass although the preload never took effect, and the named
    // routes in the other tests would then silently repeat the unnamed ones.
    EXPECT_TRUE(refused);
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), kNamedXml);
    EXPECT_EQ(Files().size(), 2u);  // in.csv and out.xml, no temporary left
}

TEST_F(CliFault, StandardInputToAFile) {
    Put("in.csv", kInput);
    RunOptions options;
    options.stdin_file = dir_ / "in.csv";
    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, {"-", "out.xml"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    // The document goes to a file, so standard output is free for the completion line even though
    // the input came from standard input.
    EXPECT_EQ(r.out, kCompletedLine);
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), kNamedXml);
}

TEST_F(CliFault, StandardInputToStandardOutput) {
    // The document alone on standard output; the message on standard error.
    Put("in.csv", kWarnedInput);
    RunOptions options;
    options.stdin_file = dir_ / "in.csv";
    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, {"-", "-"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kWarnedXml);
    // With the document on standard output the completion line moves to standard error and comes
    // before the warnings there. One more line on standard output would spoil the document for
    // whoever reads it.
    EXPECT_THAT(r.err, StartsWith(kCompletedLine + "注意: "));
    // Also shows that a dash is not taken as a file name and that no temporary file is left in the
    // working folder.
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"in.csv", kWarnedInput}}));
}

TEST_F(CliFault, StandardOutputGetsNothingOnAFailure) {
    struct Failing {
        std::vector<std::string> args;
        std::string input;
        const char* first_line;
    };
    // Three failures found at different points: bytes that are not valid text, a warning under
    // --strict, and a quote still open at the end of the input. The last one is known only after
    // all lines have been read, so it catches a converter that sends finished lines ahead.
    for (const Failing& f : {
             Failing{{"-", "-"}, "a\r\n\x81\r\n", tavren::msg::kInvalidInput.data()},
             Failing{{"--strict", "-", "-"}, kWarnedInput, "書き出しませんでした。"},
             Failing{{"--quotes", "in.csv", "-"},
                     "a\r\n\"b\r\n",
                     "入力ファイルに閉じていない引用符があります。"},
         }) {
        // Replaces the file of the previous turn. The third case reads it by name, the other two
        // through standard input.
        Put("in.csv", f.input);
        RunOptions options;
        options.stdin_file = dir_ / "in.csv";
        const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, f.args, options);
        EXPECT_EQ(r.status, 1) << f.first_line;
        // Bytes sent down a pipe cannot be called back, so a failed run has to find its error
        // before the first byte goes out. The first line of the message is printed with a failure
        // to tell which of the three cases it was.
        EXPECT_EQ(r.out, "") << f.first_line;
        EXPECT_THAT(r.err, StartsWith(f.first_line));
    }
}

TEST_F(CliFault, StandardOutputInUtf8) {
    Put("in.csv", kInput);
    const RunResult r =
        RunIn(dir_, TAVREN_CONVERT_BINARY, {"-q", "--encoding", "utf-8", "in.csv", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected text is built from the Shift-JIS one with its declaration changed and then
    // decoded, so the declared encoding and the actual bytes are checked together.
    EXPECT_EQ(r.out, Declared(kNamedXml, "UTF-8", true));
    EXPECT_EQ(r.err, "");
}

TEST_F(CliFault, AReaderThatGoesAwayIsAnOutputFailure) {
    // The document goes to standard output, whose reader stops after 1000 bytes.
    Put("in.csv", BigInput(2048));
    RunOptions options;
    // The document is over 2 MiB, far more than a pipe holds by default on Linux, so the converter
    // is still writing when the reader leaves. With a small document the writes could all succeed
    // and no error would be seen.
    options.close_out_after = 1000;
    const RunResult r =
        RunIn(dir_, TAVREN_CONVERT_BINARY, {"-q", "in.csv", "/dev/stdout"}, options);
    // Writing to a pipe without a reader raises SIGPIPE, which would end the run without a word.
    // Zero means that the write returned an error and the run could name the reason.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, AllOf(StartsWith(std::string(tavren::msg::kOutputUnwritable)),
                             HasSubstr("読み手のいないパイプです。")));
}

TEST_F(CliFault, AClosedStandardOutputFailsTheReportNotTheDocument) {
    Put("in.csv", kInput);
    RunOptions options;
    // Here the reader is gone from the start, so the first thing to fail is the completion line.
    options.close_out_after = 0;
    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, {"in.csv", "out.xml"}, options);
    EXPECT_EQ(r.signal, 0);
    // The status reports the lost message although the conversion itself worked. The document was
    // written before that message, which is why out.xml is complete at the end.
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, AllOf(StartsWith("標準出力に書き込めません。\n"),
                             HasSubstr("読み手のいないパイプです。")));
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), kNamedXml);
}

struct KillCase {
    const char* name;
    int signal;
    bool named;  // as on a file system without O_TMPFILE
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class CliKilled : public CliFault, public ::testing::WithParamInterface<KillCase> {};

// Waits until the child holds a file open in `dir` other than the input and the
// old output: the temporary file, named or not.
bool WaitForTemporary(pid_t pid, const fs::path& dir) {
    // The slash at the end keeps a sibling folder whose name starts the same way from matching,
    // and lets the rest of the path be used as the file name. The kernel gives resolved paths in
    // these links, so `dir` must not lead through a symbolic link, or nothing would match.
    const std::string prefix = dir.string() + "/";
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    // A limit for the case that no temporary file is ever opened. The function then returns false,
    // the caller still sends its signal, and the test fails with a message instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        // Uses the forms that report errors through a variable, because the child opens and closes
        // files meanwhile and may even end. An error stops this pass and the outer loop starts a
        // new one.
        for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code link_ec;
            // A file made with O_TMPFILE shows up here as a made-up name in its folder followed by
            // " (deleted)", so it matches the prefix like a named file does. A descriptor closed
            // since the listing gives an error and is passed over.
            const std::string target = fs::read_symlink(it->path(), link_ec).string();
            if (link_ec || target.rfind(prefix, 0) != 0) continue;
            const std::string name = target.substr(prefix.size());
            if (name != "in.csv" && name != "out.xml") return true;
        }
    }
    return false;
}

TEST_P(CliKilled, LeavesNoTemporaryFileAndTheOldOutput) {
    if (!GetParam().named) {
        // Tries what the unnamed case depends on. With O_TMPFILE the path names a folder and the
        // new file gets no entry in it, so the probe disappears when it is closed and does not
        // disturb the later count of files.
        const int probe = open(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (probe < 0) GTEST_SKIP() << "this file system has no O_TMPFILE";
        close(probe);
    }
    // A document of about 100 MiB, so that the run is still busy with it when the temporary file
    // has been noticed and the signal arrives. With a small input the run could be finished first.
    const std::string input = BigInput(100 * 1024);
    Put("in.csv", input);
    Put("out.xml", kOld);
    RunOptions options;
    if (GetParam().named) WithoutUnnamedTemporary(options);
    bool seen = false;
    // Runs while the child is working. The signal is sent whether or not the file was seen, and
    // `seen` is checked later, so a wait without result does not let the run go on.
    options.while_running = [&](pid_t pid) {
        seen = WaitForTemporary(pid, dir_);
        kill(pid, GetParam().signal);
    };
    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, {"-q", "in.csv", "out.xml"}, options);
    EXPECT_TRUE(seen) << "the temporary file was never open";
    // The run has to end by the signal itself. Cleaning up and then leaving with an ordinary exit
    // status would fail here, because a shell or script that started it could no longer tell that
    // it was interrupted.
    EXPECT_EQ(r.signal, GetParam().signal) << "status " << r.status << ": " << r.err;
    const auto files = Files();
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files.count("in.csv"), 1u);
    // Asks for the entry before reading it, since at() throws when the key is missing. A lost
    // output then shows as a failed comparison and not as an exception.
    EXPECT_EQ(files.count("out.xml") ? files.at("out.xml") : "", kOld);
}

// SIGKILL appears with the unnamed file alone. It cannot be caught, so no code could remove a
// named file, while the kernel frees an unnamed one when its last descriptor closes. The other
// signals are tried with both kinds.
INSTANTIATE_TEST_SUITE_P(Signals, CliKilled,
                         ::testing::Values(KillCase{"SigkillUnnamed", SIGKILL, false},
                                           KillCase{"SigtermUnnamed", SIGTERM, false},
                                           KillCase{"SigintUnnamed", SIGINT, false},
                                           KillCase{"SighupUnnamed", SIGHUP, false},
                                           KillCase{"SigtermNamed", SIGTERM, true},
                                           KillCase{"SigintNamed", SIGINT, true},
                                           KillCase{"SighupNamed", SIGHUP, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The same through an OUTPUT that is a link to a file that does not exist yet:
// nothing may appear at the link's target before the document is whole.
TEST_P(CliKilled, ThroughALinkThatPointsNowhereLeavesNothingAtItsTarget) {
    if (GetParam().signal == SIGKILL && GetParam().named) GTEST_SKIP() << "no handler can run";
    if (!GetParam().named) {
        const int probe = open(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (probe < 0) GTEST_SKIP() << "this file system has no O_TMPFILE";
        close(probe);
    }
    Put("in.csv", BigInput(100 * 1024));
    // The link is relative, so its target would be target.xml in the same folder, and that file is
    // not there. A converter that opened OUTPUT directly would create it through the link with the
    // first bytes.
    fs::create_symlink("target.xml", dir_ / "out.xml");
    RunOptions options;
    if (GetParam().named) WithoutUnnamedTemporary(options);
    bool seen = false;
    options.while_running = [&](pid_t pid) {
        seen = WaitForTemporary(pid, dir_);
        kill(pid, GetParam().signal);
    };
    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, {"-q", "in.csv", "out.xml"}, options);
    EXPECT_TRUE(seen) << "the temporary file was never open";
    EXPECT_EQ(r.signal, GetParam().signal) << "status " << r.status << ": " << r.err;
    std::vector<std::string> names;
    // Collects names without reading: out.xml is a link to nothing and has no content. If the
    // document had been started at the target, target.xml would appear as a third name.
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.csv", "out.xml"}));
    // symlink_status looks at the link itself. The plain status would follow it and report that
    // there is no file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "out.xml")));
}

// A signal that the caller set to be ignored (nohup, a background job) stays
// ignored: the run goes on to the end and writes the document.
class CliIgnoredSignal : public CliFault, public ::testing::WithParamInterface<KillCase> {};

TEST_P(CliIgnoredSignal, LeavesTheRunToComplete) {
    const std::string input = BigInput(100 * 1024);
    Put("in.csv", input);
    Put("out.xml", kOld);
    const int sig = GetParam().signal;
    RunOptions options;
    if (GetParam().named) WithoutUnnamedTemporary(options);
    // An ignored signal stays ignored across exec, unlike a handler. The converter therefore finds
    // this setting at its start and has to leave it alone; putting in its own handler regardless
    // would make the signal below end the run.
    options.in_child = [sig] { signal(sig, SIG_IGN); };
    bool seen = false;
    options.while_running = [&](pid_t pid) {
        seen = WaitForTemporary(pid, dir_);
        // Sent while the temporary file is open, the moment at which the same signal ends the run
        // in CliKilled. Nothing but the inherited setting differs.
        kill(pid, sig);
    };
    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, {"-q", "in.csv", "out.xml"}, options);
    EXPECT_TRUE(seen) << "the temporary file was never open";
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto files = Files();
    EXPECT_EQ(files.size(), 2u);
    // Checks the first five bytes here and the last nine below, the closing root tag with its line
    // end being 7 + 2. That shows a document written from start to finish without printing about
    // 100 MiB when a check fails.
    EXPECT_EQ(files.count("out.xml") ? files.at("out.xml").substr(0, 5) : "", "<?xml");
    EXPECT_EQ(
        files.count("out.xml") ? files.at("out.xml").substr(files.at("out.xml").size() - 9) : "",
        "</root>\r\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, CliIgnoredSignal,
                         ::testing::Values(KillCase{"Sigterm", SIGTERM, false},
                                           KillCase{"Sigint", SIGINT, false},
                                           KillCase{"SighupNamed", SIGHUP, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The help, the usage errors and the version line follow the locale: Japanese when
// the first set of LC_ALL, LC_MESSAGES and LANG begins with "ja", English otherwise.
// The run's own messages are Japanese in both.
struct LanguageCase {
    const char* name;
    // Entries of the form NAME=value. The cases with an empty list stand for a run without any
    // locale setting, so they depend on the child not being given Japanese settings from
    // elsewhere.
    std::vector<std::string> env;
    std::vector<std::string> args;
    int status;
    Matcher<const std::string&> out;
    Matcher<const std::string&> err;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

using CliLanguage = InFreshFolder<LanguageCase>;

TEST_P(CliLanguage, HelpErrorsAndVersion) {
    const LanguageCase& c = GetParam();
    // Present in all cases, so a row that names in.csv gets its result from the arguments and the
    // locale. The rows with in.txt and missing.csv name files that do not exist: the first is
    // refused for its name before anything is opened, status 2, the second fails on reading,
    // status 1.
    WriteFile(dir_ / "in.csv", kInput);

    RunOptions options;
    options.env = c.env;
    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, c.args, options);

    EXPECT_EQ(r.status, c.status);
    EXPECT_THAT(r.out, c.out);
    EXPECT_THAT(r.err, c.err);
}

// The last line of the usage errors in this table. The rows compare standard error with Eq, so
// this line has to follow the message directly and nothing may come after it.
const std::string kJaSeeHelp = "詳しくは --help を付けて実行してください。\n";
const std::string kEnSeeHelp = "Run with --help for more information.\n";
// Pins headings and the start of the option lines, but not the column widths, which the option
// library lays out. The two negative parts catch a help text in which a heading has stayed
// English.
const auto kJapaneseHelp =
    AllOf(StartsWith("Shift-JIS の CSV ファイルを、Tavren のウィンドウと同じ変換で"),
          HasSubstr("\n使い方: tavren-convert [オプション] INPUT [OUTPUT]\n"),
          HasSubstr("\n引数:\n  INPUT "), HasSubstr("読み込む CSV ファイル (必須)"),
          HasSubstr("\nオプション:\n  -h,--help "), HasSubstr("このヘルプを表示して終了します"),
          HasSubstr("  --root NAME "), HasSubstr("  --line NAME "), HasSubstr("  --no-header "),
          HasSubstr("  --xsl HREF "), HasSubstr("  -q,--quiet "),
          HasSubstr("\n終了ステータス:\n  0  文書を書き込みました\n"),
          ::testing::Not(HasSubstr("Usage")), ::testing::Not(HasSubstr("Options")));
// The negative part is the counterpart of the one above, so a text that mixes both languages
// satisfies neither matcher.
const auto kEnglishHelp = AllOf(HasSubstr("\nUsage: tavren-convert [OPTIONS] INPUT [OUTPUT]\n"),
                                HasSubstr("\nOptions:\n  -h,--help "),
                                HasSubstr("\nExit status:\n"), ::testing::Not(HasSubstr("使い方")));
const std::vector<std::string> kJa = {"LANG=ja_JP.UTF-8"};

// The first setting that is not empty decides alone. LC_ALL=C gives English although both others
// are Japanese, while an empty LC_ALL is passed over and LC_MESSAGES=ja decides, without needing a
// country or an encoding. Surplus arguments are reported last first, so "a" and "b" appear as "b
// a". Naming in.csv twice meets the check for an existing CSV file, status 2; with --overwrite-csv
// in the other table the same pair gets as far as the check for identical files, status 1.
INSTANTIATE_TEST_SUITE_P(
    Locales, CliLanguage,
    ::testing::Values(
        // Which setting decides.
        LanguageCase{"NoLocaleIsEnglish", {}, {"--help"}, 0, kEnglishHelp, IsEmpty()},
        LanguageCase{"LangJapanese", kJa, {"--help"}, 0, kJapaneseHelp, IsEmpty()},
        LanguageCase{"LcMessagesJapaneseOverLangC",
                     {"LC_MESSAGES=ja_JP.UTF-8", "LANG=C"},
                     {"--help"},
                     0,
                     kJapaneseHelp,
                     IsEmpty()},
        LanguageCase{"LcAllJapaneseOverEnglishRest",
                     {"LC_ALL=ja_JP.eucJP", "LC_MESSAGES=en_US.UTF-8", "LANG=en_US.UTF-8"},
                     {"--help"},
                     0,
                     kJapaneseHelp,
                     IsEmpty()},
        LanguageCase{"LcAllCOverJapaneseRest",
                     {"LC_ALL=C", "LC_MESSAGES=ja_JP.UTF-8", "LANG=ja_JP.UTF-8"},
                     {"--help"},
                     0,
                     kEnglishHelp,
                     IsEmpty()},
        LanguageCase{"LcMessagesEnglishOverJapaneseLang",
                     {"LC_MESSAGES=en_GB.UTF-8", "LANG=ja_JP.UTF-8"},
                     {"--help"},
                     0,
                     kEnglishHelp,
                     IsEmpty()},
        LanguageCase{"EmptyLcAllCountsAsUnset",
                     {"LC_ALL=", "LC_MESSAGES=ja"},
                     {"--help"},
                     0,
                     kJapaneseHelp,
                     IsEmpty()},
        LanguageCase{
            "OtherLanguageIsEnglish", {"LANG=de_DE.UTF-8"}, {"--help"}, 0, kEnglishHelp, IsEmpty()},
        // The version line.
        LanguageCase{"VersionJapanese",
                     kJa,
                     {"--version"},
                     0,
                     Eq("tavren-convert バージョン " TAVREN_VERSION "\n"),
                     IsEmpty()},
        LanguageCase{"VersionEnglish",
                     {"LANG=C.UTF-8"},
                     {"--version"},
                     0,
                     Eq("tavren-convert " TAVREN_VERSION "\n"),
                     IsEmpty()},
        // Each kind of usage error, in both languages.
        LanguageCase{"NoInputJapanese",
                     kJa,
                     {},
                     2,
                     IsEmpty(),
                     Eq(kUsagePrefix + "INPUT を指定してください。\n" + kJaSeeHelp)},
        LanguageCase{"NoInputEnglish",
                     {},
                     {},
                     2,
                     IsEmpty(),
                     Eq(kUsagePrefix + "INPUT is required\n" + kEnSeeHelp)},
        LanguageCase{"UnknownOptionJapanese",
                     kJa,
                     {"--bogus", "in.csv"},
                     2,
                     IsEmpty(),
                     Eq(kUsagePrefix + "次の引数は使えません: --bogus\n" + kJaSeeHelp)},
        LanguageCase{
            "UnknownOptionEnglish",
            {},
            {"--bogus", "in.csv"},
            2,
            IsEmpty(),
            Eq(kUsagePrefix + "The following argument was not expected: --bogus\n" + kEnSeeHelp)},
        LanguageCase{"ExtraArgumentsJapanese",
                     kJa,
                     {"in.csv", "out.xml", "a", "b"},
                     2,
                     IsEmpty(),
                     Eq(kUsagePrefix + "次の引数は使えません: b a\n" + kJaSeeHelp)},
        LanguageCase{"MissingValueJapanese",
                     kJa,
                     {"in.csv", "--xsl"},
                     2,
                     IsEmpty(),
                     Eq(kUsagePrefix + "--xsl に HREF の値がありません。\n" + kJaSeeHelp)},
        LanguageCase{"MissingValueEnglish",
                     {},
                     {"in.csv", "--xsl"},
                     2,
                     IsEmpty(),
                     Eq(kUsagePrefix + "--xsl: 1 required HREF missing\n" + kEnSeeHelp)},
        LanguageCase{
            "RepeatedOptionJapanese",
            kJa,
            {"--root", "a", "--root", "b", "in.csv"},
            2,
            IsEmpty(),
            Eq(kUsagePrefix + "--root は 1 回までしか指定できません (2 回指定されています)。\n" +
               kJaSeeHelp)},
        LanguageCase{"FlagValueJapanese",
                     kJa,
                     {"--no-header=x", "in.csv"},
                     2,
                     IsEmpty(),
                     Eq(kUsagePrefix + "--no-header に値「x」は使えません。\n" + kJaSeeHelp)},
        LanguageCase{"NoOutputToDeriveJapanese",
                     kJa,
                     {"in.txt"},
                     2,
                     IsEmpty(),
                     Eq(kUsagePrefix +
                        "INPUT に \".xml\" に置き換える \".csv\" がないため、出力が入力を\n"
                        "置き換えてしまいます。OUTPUT を指定してください。\n" +
                        kJaSeeHelp)},
        LanguageCase{"NoOutputToDeriveEnglish",
                     {},
                     {"in.txt"},
                     2,
                     IsEmpty(),
                     Eq(kUsagePrefix +
                        "INPUT holds no \".csv\" to replace by \".xml\", so the\n"
                        "output would replace the input; give OUTPUT.\n" +
                        kEnSeeHelp)},
        LanguageCase{"ExistingCsvOutputJapanese",
                     kJa,
                     {"in.csv", "in.csv"},
                     2,
                     IsEmpty(),
                     Eq(kUsagePrefix +
                        "OUTPUT が既存の CSV ファイルなので、文書で置き換えてしまいます。\n"
                        ".xml で終わる OUTPUT を指定するか、置き換えてよいときは\n"
                        "--overwrite-csv を付けてください。\n" +
                        kJaSeeHelp)},
        LanguageCase{"ExistingCsvOutputEnglish",
                     {},
                     {"in.csv", "in.csv"},
                     2,
                     IsEmpty(),
                     Eq(kUsagePrefix +
                        "OUTPUT is an existing CSV file, which the document would\n"
                        "replace; give an OUTPUT that ends in .xml, or add --overwrite-csv\n"
                        "if that file is meant to be replaced.\n" +
                        kEnSeeHelp)},
        // The run's messages stay the window's in both.
        LanguageCase{"RunMessageJapaneseUnderEnglishLocale",
                     {"LANG=en_US.UTF-8"},
                     {"-q", "missing.csv"},
                     1,
                     IsEmpty(),
                     StartsWith(std::string(tavren::msg::kInputUnreadable))},
        LanguageCase{
            "RunMessageUnderJapaneseLocale", kJa, {"in.csv"}, 0, Eq(kCompletedLine), IsEmpty()}),
    [](const ::testing::TestParamInfo<LanguageCase>& p) { return std::string(p.param.name); });

}  // namespace
