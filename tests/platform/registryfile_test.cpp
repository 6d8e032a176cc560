// SPDX-License-Identifier: MIT
// The registry export file reader on small files, malformed ones included.
#include "platform/registryfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>

namespace tavren {
namespace {

using namespace std::string_literals;

// Ends its lines in CRLF where kV4 uses plain LF, so the cases built on the two headers cover both
// line ends. Both are char pointers, so one operand of the first + must be a std::string: kV4 +
// kSection works as it stands, while a literal after kV5 needs std::string(kV5).
constexpr const char* kV5 = "Windows Registry Editor Version 5.00\r\n\r\n";
// Cases under this header expect their text to be read as code page 932 unless the file opens with
// a UTF-8 byte order mark; those under kV5 without a mark expect UTF-8.
constexpr const char* kV4 = "REGEDIT4\n\n";

// Serves both as the outcome Read found and as the outcome a case expects. It is filled by
// position, so the order of the members matters; the defaults let a failing case give the result
// code alone, as in {ERROR_FILE_NOT_FOUND}.
struct Query {
    long result;
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data = {};
};

// Not a GoogleTest fixture but a local object that each test builds for itself, so every test has
// its own folder, which QTemporaryDir removes when the object goes out of scope.
class RegistryFileFixture {
  public:
    // Only the path is made here; no file exists at it until Write is called.
    RegistryFileFixture() : path_(dir_.filePath(QStringLiteral("test.reg")).toStdString()) {}

    // Truncates and rewrites the same file, so a second call changes it in place. Binary mode
    // keeps "\r\n" and zero bytes as given, and the stream closes on return, so a reader opened
    // afterwards sees all the bytes.
    void Write(const std::string& bytes) {
        std::ofstream out(path_, std::ios::binary);
        out << bytes;
    }

    // Opens key below HKEY_LOCAL_MACHINE and reads value; result of the first
    // call that fails, else of the query.
    Query Read(const std::string& key, const std::string& value, std::uint32_t bufferSize = 1024) {
        // A reader made for this one lookup, so nothing it keeps can carry over between calls.
        // Tests about what a reader remembers make their own RegistryFile from path_ instead.
        RegistryFile registry(path_);
        HKEY handle = 0;
        const long opened = registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, 0x2003F, &handle);
        // Type stays REG_NONE and the data empty. ERROR_FILE_NOT_FOUND can come from here or from
        // the query below, and the caller cannot tell which.
        if (opened != ERROR_SUCCESS) return {opened};
        std::vector<std::uint8_t> buffer(bufferSize);
        std::uint32_t type = REG_NONE;
        // Goes in as the room in the buffer and comes back as the size of the data.
        std::uint32_t size = bufferSize;
        // Elements in braces are evaluated from left to right, so the query has filled in type
        // before type is copied into q. Swapping the two, or using a call with parentheses, would
        // lose that guarantee.
        Query q{registry.RegQueryValueEx(handle, value, nullptr, &type, buffer.data(), &size),
                type};
        // Guarded by the result because after ERROR_MORE_DATA size is larger than the buffer, and
        // the range would run past its end.
        if (q.result == ERROR_SUCCESS) q.data.assign(buffer.begin(), buffer.begin() + size);
        EXPECT_EQ(registry.RegCloseKey(handle), ERROR_SUCCESS);
        // Checked on each lookup that got as far as a handle: closing the one key must leave the
        // reader with none open.
        EXPECT_EQ(registry.OpenKeyCount(), 0u);
        return q;
    }

  private:
    QTemporaryDir dir_;  // before path_, which is made from it

  public:
    // Public so that a test can hand it to a reader of its own and make several calls on that one
    // reader.
    std::string path_;
};

// Copies without adding a terminator. Each char is converted modulo 256, so a byte of 0xE6 in a
// UTF-8 literal arrives as 0xE6 even where char is signed.
std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
// The data expected for a quoted string in the file: its text in UTF-8 and one zero byte, so
// Sz("b") is {0x62, 0x00}.
std::vector<std::uint8_t> Sz(const std::string& s) {
    auto b = Bytes(s);
    b.push_back(0);
    return b;
}

// One file and one lookup in it. The key is given below HKEY_LOCAL_MACHINE, an empty value name
// asks for the default value written as @, and std::string lets the file hold zero bytes.
struct ParseCase {
    const char* name;
    std::string file;
    std::string key;
    std::string value;
    Query expected;
};

// GoogleTest finds this by the type's namespace and prints the case's name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// Instantiated twice below, once for well-formed files and once for malformed ones, with the same
// test body for both.
class RegistryFileParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RegistryFileParseTest, ReadsWhatTheFileHolds) {
    const ParseCase& c = GetParam();
    RegistryFileFixture fixture;
    fixture.Write(c.file);
    const Query q = fixture.Read(c.key, c.value);
    EXPECT_EQ(q.result, c.expected.result);
    // For a lookup that should fail only the code is compared, so those cases leave type and data
    // at their defaults.
    if (c.expected.result == ERROR_SUCCESS) {
        EXPECT_EQ(q.type, c.expected.type);
        EXPECT_EQ(q.data, c.expected.data);
    }
}

// Puts the low byte first: U+60C5 becomes C5 60. Characters outside the basic plane are already
// two units in the u"" literal, so they need no special step. The mark is exactly two bytes, which
// is why a case can drop it with substr(2).
std::string Utf16LeWithBom(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (const char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// Ends in a bare LF, so files that put it after kV5 mix both line ends. It is a std::string, which
// lets the literals after it be joined with +.
const std::string kSection = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavren]\n";

// Keys that sort before, between and after the tree of A ("a!" < "a0" < "a\\"
// < "ab"), then A removed and a key below it named again.
const std::string kRemovals = kV4 +
                              "[HKEY_LOCAL_MACHINE\\A]\n\"V\"=\"a\"\n"
                              "[HKEY_LOCAL_MACHINE\\A!]\n\"V\"=\"a!\"\n"
                              "[HKEY_LOCAL_MACHINE\\A\\B\\C]\n\"V\"=\"c\"\n"
                              "[HKEY_LOCAL_MACHINE\\AB]\n\"V\"=\"ab\"\n"
                              "[HKEY_LOCAL_MACHINE\\A0]\n\"V\"=\"a0\"\n"
                              "[-HKEY_LOCAL_MACHINE\\A]\n"
                              "[HKEY_LOCAL_MACHINE\\A\\B\\D]\n\"V\"=\"d\"\n"s;

// Some values traced: dword:0000010a is 0x10A, kept low byte first as 0A 01 00 00. The number in
// hex(7) or hex(1) is the value's type, and its bytes are taken as they stand: hex(1):61,62 gives
// 'a', 'b' with no zero added, unlike a quoted string. A continued hex line may end in LF or CRLF,
// and the indent of the next line does not count. Row names become test names, so they must be
// unique within a suite and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Formats, RegistryFileParseTest,
    ::testing::Values(
        ParseCase{"Regedit4String",
                  kV4 + kSection + "\"Path\"=\"/usr/bin/hardinfo\"\n",
                  "SOFTWARE\\Tavren",
                  "Path",
                  {ERROR_SUCCESS, REG_SZ, Sz("/usr/bin/hardinfo")}},
        ParseCase{"Version5WithCrLf",
                  std::string(kV5) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavren]\r\n\"A\"=\"b\"\r\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_SUCCESS, REG_SZ, Sz("b")}},
        ParseCase{"StringEscapes",
                  kV4 + kSection + R"("Path"="C:\\Tools\\\"x\"")" + "\n",
                  "SOFTWARE\\Tavren",
                  "Path",
                  {ERROR_SUCCESS, REG_SZ, Sz("C:\\Tools\\\"x\"")}},
        ParseCase{"EscapedQuoteInName",
                  kV4 + kSection + R"("a\"b"="v")" + "\n",
                  "SOFTWARE\\Tavren",
                  "a\"b",
                  {ERROR_SUCCESS, REG_SZ, Sz("v")}},
        ParseCase{"Dword",
                  kV4 + kSection + "\"N\"=dword:0000010a\n",
                  "SOFTWARE\\Tavren",
                  "N",
                  {ERROR_SUCCESS, REG_DWORD, {0x0A, 0x01, 0, 0}}},
        ParseCase{"DwordUpperCaseHex",
                  kV4 + kSection + "\"N\"=dword:FFFFFFFE\n",
                  "SOFTWARE\\Tavren",
                  "N",
                  {ERROR_SUCCESS, REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}}},
        ParseCase{"HexBinary",
                  kV4 + kSection + "\"B\"=hex:01,ab,FF\n",
                  "SOFTWARE\\Tavren",
                  "B",
                  {ERROR_SUCCESS, REG_BINARY, {0x01, 0xAB, 0xFF}}},
        ParseCase{"HexContinuedOverLines",
                  kV4 + kSection + "\"B\"=hex:01,02,\\\n  03,04,\\\r\n  05\n\"C\"=\"after\"\n",
                  "SOFTWARE\\Tavren",
                  "B",
                  {ERROR_SUCCESS, REG_BINARY, {1, 2, 3, 4, 5}}},
        ParseCase{"ValueAfterContinuation",
                  kV4 + kSection + "\"B\"=hex:01,\\\n  02\n\"C\"=\"after\"\n",
                  "SOFTWARE\\Tavren",
                  "C",
                  {ERROR_SUCCESS, REG_SZ, Sz("after")}},
        ParseCase{"HexOfOtherType",
                  kV4 + kSection + "\"M\"=hex(7):41,00,00\n",
                  "SOFTWARE\\Tavren",
                  "M",
                  {ERROR_SUCCESS, REG_MULTI_SZ, {0x41, 0, 0}}},
        ParseCase{"HexOfTextType",
                  kV4 + kSection + "\"S\"=hex(1):61,62\n",
                  "SOFTWARE\\Tavren",
                  "S",
                  {ERROR_SUCCESS, REG_SZ, {'a', 'b'}}},
        ParseCase{"EmptyHex",
                  kV4 + kSection + "\"E\"=hex:\n",
                  "SOFTWARE\\Tavren",
                  "E",
                  {ERROR_SUCCESS, REG_BINARY, {}}},
        ParseCase{"DefaultValue",
                  kV4 + kSection + "@=\"default\"\n",
                  "SOFTWARE\\Tavren",
                  "",
                  {ERROR_SUCCESS, REG_SZ, Sz("default")}},
        ParseCase{"CommentInsideSection",
                  kV4 + kSection + "; \"A\"=\"commented\"\n\n   \"A\"=\"real\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_SUCCESS, REG_SZ, Sz("real")}},
        ParseCase{"NamesIgnoreCase",
                  kV4 + kSection + "\"PATH\"=\"x\"\n",
                  "software\\TAVREN",
                  "path",
                  {ERROR_SUCCESS, REG_SZ, Sz("x")}},
        ParseCase{"LaterValueReplaces",
                  kV4 + kSection + "\"A\"=\"1\"\n\"A\"=\"2\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_SUCCESS, REG_SZ, Sz("2")}},
        ParseCase{"SectionsMerge",
                  kV4 + kSection + "\"A\"=\"1\"\n[HKEY_LOCAL_MACHINE\\OTHER]\n\"A\"=\"x\"\n" +
                      kSection + "\"B\"=\"2\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_SUCCESS, REG_SZ, Sz("1")}},
        ParseCase{"Utf8WithBom",
                  "\xEF\xBB\xBF" + std::string(kV5) + kSection + "\"A\"=\"情報\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_SUCCESS, REG_SZ, Sz("情報")}},
        ParseCase{"Utf16LeWithBom",
                  Utf16LeWithBom(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                 u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavren]\r\n"
                                 u"\"A\"=\"ｼｽﾃﾑ情報\"\r\n"),
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_SUCCESS, REG_SZ, Sz("ｼｽﾃﾑ情報")}},
        // "ソフト" and "表" end in 0x5C, the byte of a backslash.
        ParseCase{
            "Regedit4IsCodePage932",
            kV4 + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\x95\x5C]\n"s +
                "\"\x83\x63\x81\x5B\x83\x8B\"=\"C:\\\\\x83\x5C\x83\x74\x83\x67\\\\\x8F\xEE\x95\xF1."
                "exe\"\n",
            "SOFTWARE\\表",
            "ツール",
            {ERROR_SUCCESS, REG_SZ, Sz("C:\\ソフト\\情報.exe")}},
        ParseCase{"Regedit4LineNotCodePage932IsDroppedAlone",
                  kV4 + kSection + "\"A\"=\"\x80\"\n\"B\"=\"\x95\x5C\"\n",
                  "SOFTWARE\\Tavren",
                  "B",
                  {ERROR_SUCCESS, REG_SZ, Sz("表")}},
        ParseCase{"Regedit4SectionNotCodePage932NamesNoKey",
                  kV4 + kSection + "\"A\"=\"1\"\n[HKEY_LOCAL_MACHINE\\\xFF]\n\"A\"=\"2\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_SUCCESS, REG_SZ, Sz("1")}},
        ParseCase{"Regedit4WithUtf8BomIsUtf8",
                  "\xEF\xBB\xBF" + std::string(kV4) + kSection + "\"A\"=\"情報\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_SUCCESS, REG_SZ, Sz("情報")}},
        ParseCase{"Version5WithoutBomIsUtf8",
                  std::string(kV5) + kSection + "\"A\"=\"ｼｽﾃﾑ情報\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_SUCCESS, REG_SZ, Sz("ｼｽﾃﾑ情報")}},
        ParseCase{"RemovedKeyLosesItsValues", kRemovals, "A", "V", {ERROR_FILE_NOT_FOUND}},
        ParseCase{"RemovedKeyTakesItsTree", kRemovals, "A\\B\\C", "", {ERROR_FILE_NOT_FOUND}},
        ParseCase{
            "RemovalKeepsNeighbourBefore", kRemovals, "A!", "V", {ERROR_SUCCESS, REG_SZ, Sz("a!")}},
        ParseCase{"RemovalKeepsNeighbourBetween",
                  kRemovals,
                  "A0",
                  "V",
                  {ERROR_SUCCESS, REG_SZ, Sz("a0")}},
        ParseCase{
            "RemovalKeepsNeighbourAfter", kRemovals, "AB", "V", {ERROR_SUCCESS, REG_SZ, Sz("ab")}},
        ParseCase{
            "KeyAfterRemovalStays", kRemovals, "A\\B\\D", "V", {ERROR_SUCCESS, REG_SZ, Sz("d")}},
        ParseCase{"ParentOfSectionOpensWithoutValues",
                  kV4 + kSection + "\"A\"=\"1\"\n",
                  "SOFTWARE",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"ValueRemoved",
                  kV4 + kSection + "\"A\"=\"1\"\n\"A\"=-\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"KeyRemoved",
                  kV4 + kSection + "\"A\"=\"1\"\n[-HKEY_LOCAL_MACHINE\\SOFTWARE]\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"OtherRootIsNotLocalMachine",
                  kV4 + std::string("[HKEY_CURRENT_USER\\SOFTWARE\\Tavren]\n\"A\"=\"1\"\n"),
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}}),
    [](const auto& row) { return std::string(row.param.name); });

// Whatever cannot be read is absent, and nothing else is lost with it.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RegistryFileParseTest,
    ::testing::Values(
        ParseCase{"CommentBeforeHeader",
                  "\n; a comment\n" + std::string(kV4) + kSection + "\"A\"=\"1\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"EmptyFile", "", "SOFTWARE\\Tavren", "A", {ERROR_FILE_NOT_FOUND}},
        ParseCase{"NoHeader",
                  kSection + "\"A\"=\"1\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"WrongHeader",
                  "Windows Registry Editor Version 6.00\n" + kSection + "\"A\"=\"1\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"Utf16WithoutBom",
                  Utf16LeWithBom(u"REGEDIT4\r\n").substr(2),
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"UnknownEscapeDropsOnlyThatValue",
                  kV4 + kSection + "\"A\"=\"a\\nb\"\n\"B\"=\"ok\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"NeighbourOfBadValueStays",
                  kV4 + kSection + "\"A\"=\"a\\nb\"\n\"B\"=\"ok\"\n",
                  "SOFTWARE\\Tavren",
                  "B",
                  {ERROR_SUCCESS, REG_SZ, Sz("ok")}},
        ParseCase{"UnterminatedString",
                  kV4 + kSection + "\"A\"=\"abc\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"TextAfterString",
                  kV4 + kSection + "\"A\"=\"abc\" x\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"DwordTooLong",
                  kV4 + kSection + "\"N\"=dword:000000001\n",
                  "SOFTWARE\\Tavren",
                  "N",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"DwordNotHex",
                  kV4 + kSection + "\"N\"=dword:0000000g\n",
                  "SOFTWARE\\Tavren",
                  "N",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"HexBadByte",
                  kV4 + kSection + "\"B\"=hex:01,123\n",
                  "SOFTWARE\\Tavren",
                  "B",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"HexTypeUnclosed",
                  kV4 + kSection + "\"B\"=hex(7:41\n",
                  "SOFTWARE\\Tavren",
                  "B",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"UnquotedName",
                  kV4 + kSection + "A=\"1\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"UnknownData",
                  kV4 + kSection + "\"A\"=qword:1\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"ValueBeforeAnySection",
                  kV4 + std::string("\"A\"=\"1\"\n") + kSection,
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"UnclosedSectionDropsItsValues",
                  kV4 + kSection + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavren\n\"A\"=\"1\"\n",
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"UnknownRootDropsItsValues",
                  kV4 + std::string("[HKEY_NOWHERE\\SOFTWARE\\Tavren]\n\"A\"=\"1\"\n"),
                  "SOFTWARE\\Tavren",
                  "A",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"LoneBackslashAtEnd",
                  kV4 + kSection + "\"B\"=hex:01,\\",
                  "SOFTWARE\\Tavren",
                  "B",
                  {ERROR_FILE_NOT_FOUND}},
        ParseCase{"BinaryGarbage",
                  kV4 + kSection + "\"A\"=\"\0\xFF\x80\"\n\0\0[\\\n"s,
                  "SOFTWARE\\Tavren",
                  "Z",
                  {ERROR_FILE_NOT_FOUND}}),
    [](const auto& row) { return std::string(row.param.name); });

// The constructor takes a path that does not exist; the absence shows only when a key is opened.
TEST(RegistryFile, MissingFileHasNoKeys) {
    RegistryFile registry("/nonexistent/tavren.reg");
    HKEY handle = 0;
    EXPECT_EQ(registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, 0x2003F, &handle),
              ERROR_FILE_NOT_FOUND);
}

// One reader and one handle go through three queries: a buffer one byte short, one that fits
// exactly, and none at all.
TEST(RegistryFile, ValueOneByteLargerThanBufferGivesMoreDataAndItsSize) {
    RegistryFileFixture fixture;
    fixture.Write(kV4 + kSection + "\"A\"=\"abcdef\"\n");  // 7 bytes with the zero
    RegistryFile registry(fixture.path_);
    HKEY handle = 0;
    ASSERT_EQ(registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavren", 0, 0, &handle),
              ERROR_SUCCESS);
    // Filled with 9, a byte the value does not contain, so that any write by the reader shows.
    std::uint8_t buffer[7] = {9, 9, 9, 9, 9, 9, 9};
    std::uint32_t type = 0;
    // Room for the six letters but not for the zero that ends them.
    std::uint32_t size = 6;
    EXPECT_EQ(registry.RegQueryValueEx(handle, "A", nullptr, &type, buffer, &size),
              ERROR_MORE_DATA);
    // A failed query still reports the size needed, so a caller can enlarge its buffer and ask
    // again.
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(buffer[0], 9) << "the buffer is left alone";
    // Size is both input and output, so it is set before each query instead of relying on what the
    // last one left there.
    size = 7;
    EXPECT_EQ(registry.RegQueryValueEx(handle, "A", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    // The last 9 has been overwritten by the terminating zero, so the zero counts as part of the
    // data.
    EXPECT_EQ(buffer[6], 0);
    // The same shortage of room as above, but with a null buffer it counts as a question about the
    // size and not as ERROR_MORE_DATA.
    size = 0;
    EXPECT_EQ(registry.RegQueryValueEx(handle, "A", nullptr, &type, nullptr, &size), ERROR_SUCCESS)
        << "without a buffer the query gives the size";
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(registry.RegCloseKey(handle), ERROR_SUCCESS);
}

TEST(RegistryFile, HandlesAreValidUntilClosed) {
    RegistryFileFixture fixture;
    fixture.Write(kV4 + kSection + "\"A\"=\"1\"\n");
    RegistryFile registry(fixture.path_);
    HKEY parent = 0;
    HKEY child = 0;
    ASSERT_EQ(registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, 0, &parent), ERROR_SUCCESS);
    // Opened relative to the parent's handle, which makes it SOFTWARE\Tavren.
    ASSERT_EQ(registry.RegOpenKeyEx(parent, "Tavren", 0, 0, &child), ERROR_SUCCESS);
    EXPECT_NE(parent, child);
    // The parent is closed first on purpose: the child's handle must go on working without it.
    EXPECT_EQ(registry.RegCloseKey(parent), ERROR_SUCCESS);
    std::uint8_t buffer[8];
    std::uint32_t type = 0;
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(registry.RegQueryValueEx(child, "A", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(registry.RegCloseKey(child), ERROR_SUCCESS);
    // A second close of the same handle is refused, and so is a query through it.
    EXPECT_EQ(registry.RegCloseKey(child), ERROR_INVALID_HANDLE);
    // The query above left the size of its data here, 2 for "1" and its zero, so the room must be
    // stated again.
    size = sizeof buffer;
    EXPECT_EQ(registry.RegQueryValueEx(child, "A", nullptr, &type, buffer, &size),
              ERROR_INVALID_HANDLE);
    // A number this reader did not hand out is refused as a parent key.
    EXPECT_EQ(registry.RegOpenKeyEx(0x1234, "x", 0, 0, &child), ERROR_INVALID_HANDLE);
}

// The value A of SOFTWARE\Tavren as one reader finds it, or why there is none.
std::string ValueOf(RegistryFile& registry) {
    // Works on the caller's reader, so ReadCount afterwards tells whether this lookup made it read
    // the file again. It opens and closes its own key, which makes each call a fresh opening.
    HKEY handle = 0;
    if (registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavren", 0, 0, &handle) !=
        ERROR_SUCCESS) {
        return "(no key)";
    }
    // Sixteen bytes hold the one or two characters the tests store in A. A longer value would fail
    // the query and come back as "(no value)".
    char buffer[16] = {};
    std::uint32_t size = sizeof buffer;
    std::uint32_t type = 0;
    const long result = registry.RegQueryValueEx(handle, "A", nullptr, &type,
                                                 reinterpret_cast<std::uint8_t*>(buffer), &size);
    registry.RegCloseKey(handle);
    // The conversion stops at the first zero, so the terminator is not part of the returned text
    // and results compare directly with literals.
    return result == ERROR_SUCCESS ? std::string(buffer) : std::string("(no value)");
}

// The lookups of one press of the button open two keys; the file is parsed
// once for both, and again only once it has changed.
TEST(RegistryFile, ParsesAnUnchangedFileOnceAndAChangedOneAgain) {
    RegistryFileFixture fixture;
    fixture.Write(kV4 + kSection + "\"A\"=\"1\"\n");
    RegistryFile registry(fixture.path_);
    EXPECT_EQ(ValueOf(registry), "1");
    // Opens the key anew, yet the count below must still be 1.
    EXPECT_EQ(ValueOf(registry), "1");
    EXPECT_EQ(registry.ReadCount(), 1u);

    // One byte longer than before, so here the size gives the change away as well; changes that
    // keep the size are tested by RegistryFileCache.
    fixture.Write(kV4 + kSection + "\"A\"=\"22\"\n");
    EXPECT_EQ(ValueOf(registry), "22");
    EXPECT_EQ(registry.ReadCount(), 2u);

    ASSERT_TRUE(QFile::remove(QString::fromStdString(fixture.path_)));
    // What was parsed earlier must not outlive the file.
    EXPECT_EQ(ValueOf(registry), "(no key)");
    // A reader that found no file must pick up one that appears later at the same path.
    fixture.Write(kV4 + kSection + "\"A\"=\"3\"\n");
    EXPECT_EQ(ValueOf(registry), "3");
}

// What happens to the file between two openings of a key by one reader, and
// whether the second must read it again: any change of its bytes does, even
// one that keeps its size, lands in the same second, or brings back the old
// times; a file at the size limit is read, one byte more is not.
struct CacheCase {
    const char* name;
    int change;  // 0 none, 1 same size in place, 2 same size in place with the times set back,
                 // 3 replaced by another file of the same size and times
    bool readAgain;
};

void PrintTo(const CacheCase& c, std::ostream* os) {
    *os << c.name;
}

class RegistryFileCache : public testing::TestWithParam<CacheCase> {};

// The word struct is needed because a function named stat hides the type. EXPECT is used since
// ASSERT can only return from a void function; after a failure the caller gets a zeroed struct.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << std::strerror(errno);
    return info;
}

TEST_P(RegistryFileCache, ReadsTheFileAgainExactlyWhenItChanged) {
    const CacheCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("t.reg")).toStdString();
    // Overwrites the file in place, keeping its inode. The values passed are one character each,
    // so the size stays the same too.
    const auto write = [](const std::string& to, const std::string& value) {
        std::ofstream out(to, std::ios::binary);
        out << kV4 << kSection << "\"A\"=\"" << value << "\"\n";
    };
    // Tried again when the two writes fall in different seconds of the
    // change time, so that a stamp of whole seconds would see no change.
    for (int attempt = 0; attempt < 5; ++attempt) {
        write(path, "1");
        // A new reader for each attempt, so its read count starts afresh and the first lookup
        // accounts for the 1.
        RegistryFile registry(path);
        ASSERT_EQ(ValueOf(registry), "1");
        // Taken before the change, as the source of the old times to restore and of the change
        // time to compare with.
        const struct stat before = StatOf(path);
        std::string expected = "1";
        if (c.change == 1 || c.change == 2) {
            write(path, "2");
            expected = "2";
        } else if (c.change == 3) {
            // Written beside the target and then renamed over it, so the path leads to a different
            // inode. The times are copied before the rename, so size and modification time match
            // the old file's.
            const std::string other = path + ".new";
            write(other, "3");
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
            ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
            expected = "3";
        }
        if (c.change == 2) {
            // This sets the access and modification times only. The system moves the change time
            // to now, and a program cannot set that back this way, so it still tells of the write.
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        // Must follow the steps above, since rewriting, setting times and renaming can all move
        // the change time.
        const struct stat after = StatOf(path);
        // For example, a change time of 100.9 s before and 101.1 s after would let even a reader
        // that looks at whole seconds notice, so the attempt proves nothing and is repeated. An
        // unchanged file needs no such check.
        if (c.change != 0 && after.st_ctim.tv_sec != before.st_ctim.tv_sec) {
            continue;
        }
        // Confirms the premise of the cases: the size must not be what gives the change away.
        EXPECT_EQ(after.st_size, before.st_size);
        // This lookup is what may cause the second read, so it has to come before the count is
        // checked.
        EXPECT_EQ(ValueOf(registry), expected);
        EXPECT_EQ(registry.ReadCount(), c.readAgain ? 2u : 1u);
        return;
    }
    // Reached only when all five attempts crossed a second boundary; failing is better than
    // passing without having tested anything.
    FAIL() << "the writes never fell within one second";
}

INSTANTIATE_TEST_SUITE_P(Changes, RegistryFileCache,
                         testing::Values(CacheCase{"Unchanged", 0, false},
                                         CacheCase{"SameSizeInPlace", 1, true},
                                         CacheCase{"SameSizeInPlaceWithTheTimesSetBack", 2, true},
                                         CacheCase{"ReplacedBySameSizeAndTimes", 3, true}),
                         [](const testing::TestParamInfo<CacheCase>& row) {
                             return std::string(row.param.name);
                         });

// A file of exactly the size limit is read; one byte larger has no keys.
class RegistryFileLimit : public testing::TestWithParam<int> {};

TEST_P(RegistryFileLimit, ReadsAFileUpToTheLimit) {
    // Bytes above the limit; -1 means one below it.
    const int over = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("big.reg")).toStdString();
    // A comes first and is what gets looked up; B is left open here so that its text can pad the
    // file to the wanted size, and the tail closes it.
    const std::string head = kV4 + kSection + "\"A\"=\"1\"\n\"B\"=\"";
    const std::string tail = "\"\n";
    // Head is 60 bytes and tail 2, so the padding is the limit plus over minus 62. When over is -1
    // the cast wraps to the largest size_t, and the unsigned addition wraps back to the limit
    // minus one.
    const std::size_t fill =
        RegistryFile::kMaxFileSize + static_cast<std::size_t>(over) - head.size() - tail.size();
    {
        // The enclosing block closes the stream, so the bytes are on file before the size is
        // checked and the reader opens it.
        std::ofstream out(path, std::ios::binary);
        out << head << std::string(fill, 'x') << tail;
    }
    // Guards the sum above and a write cut short, either of which would test the wrong size.
    ASSERT_EQ(StatOf(path).st_size, static_cast<off_t>(RegistryFile::kMaxFileSize) + over);
    RegistryFile registry(path);
    // Over the limit the key itself is missing: the file is ignored as a whole, not read up to the
    // limit.
    EXPECT_EQ(ValueOf(registry), over <= 0 ? "1" : "(no key)");
}

INSTANTIATE_TEST_SUITE_P(Sizes, RegistryFileLimit, testing::Values(-1, 0, 1),
                         [](const testing::TestParamInfo<int>& row) {
                             // Names are spelled out because "-1" is not allowed in a test name.
                             return row.param < 0    ? std::string("OneByteUnder")
                                    : row.param == 0 ? std::string("AtTheLimit")
                                                     : std::string("OneByteOver");
                         });

// A FIFO at the path would block a plain open until a writer came; it is not
// a regular file, so it has no keys. Neither has a folder.
TEST(RegistryFile, NonRegularFileHasNoKeysAndDoesNotBlock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath(QStringLiteral("fifo.reg")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // The second path is the temporary folder itself.
    for (const std::string& path : {fifo, dir.path().toStdString()}) {
        // Runs on a thread of its own, so that an open that blocks cannot hang the test before it
        // reports. The path is copied into the lambda.
        auto opening = std::async(std::launch::async, [path] {
            RegistryFile registry(path);
            HKEY handle = 0;
            return registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, 0, &handle);
        });
        // Twenty seconds is only the ceiling; the wait ends as soon as the opening returns.
        const bool blocked =
            opening.wait_for(std::chrono::seconds(20)) == std::future_status::timeout;
        if (blocked) {
            // Let the reader go, so that the test ends.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            // Opening the writing end releases a reader stuck in open, and closing it gives that
            // reader end of file. O_NONBLOCK keeps this call from waiting when no reader is there,
            // and a folder cannot be opened for writing, so the result may be negative.
            if (writer >= 0) ::close(writer);
        }
        EXPECT_FALSE(blocked) << path << ": opening a key blocked";
        // Waits for the thread to finish, so it must come after a stuck reader has been let go.
        EXPECT_EQ(opening.get(), ERROR_FILE_NOT_FOUND) << path;
    }
}

}  // namespace
}  // namespace tavren
