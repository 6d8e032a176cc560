// SPDX-License-Identifier: MIT
// The document layout, the escaping and the writer's failures.
#include "convert/xml/xmldocument.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "convert/cp932/cp932.h"
#include "convert/xml/escape.h"
#include "tests/support/files.h"
#include "tests/support/vectorpath.h"

namespace tavren {
namespace {

using test::Crlf;
using test::DataFile;
using test::ReadFile;

constexpr const char* kDecl = R"(<?xml version= "1.0" encoding="shift-jis" standalone="no"?>)";

// The document for lines given as code page 932 text.
std::string Write(const ConvertJob& job, const std::vector<std::string>& lines) {
    LineStore store;
    StoreLines(store, lines);
    StringSink sink;
    EXPECT_EQ(WriteXmlDocument(sink, job, store), WriteStatus::Ok);
    return sink.bytes;
}

// The document for a fixture file, read as a run reads it.
std::string WriteFromFile(const ConvertJob& job, const char* name) {
    const std::string bytes = ReadFile(DataFile(name));
    MemorySource source(bytes);
    LineStore store;
    EXPECT_EQ(ReadCsvLines(source, store).status, ReadStatus::Ok);
    StringSink sink;
    EXPECT_EQ(WriteXmlDocument(sink, job, store), WriteStatus::Ok);
    return sink.bytes;
}

struct EscapeCase {
    const char* what;
    std::string in;
    std::string out;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.what;
}

class Escape : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, ReplacesTheFiveCharactersOnce) {
    EXPECT_EQ(EscapeItem(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Escape,
    testing::Values(
        EscapeCase{"Empty", "", ""}, EscapeCase{"PlainText", "plain text", "plain text"},
        EscapeCase{"Ampersand", "&", "&amp;"}, EscapeCase{"LessThan", "<", "&lt;"},
        EscapeCase{"GreaterThan", ">", "&gt;"}, EscapeCase{"Apostrophe", "'", "&apos;"},
        EscapeCase{"Quote", "\"", "&quot;"}, EscapeCase{"AmpersandFirst", "&amp;", "&amp;amp;"},
        EscapeCase{"EntityTextEscapedAgain", "&lt;&", "&amp;lt;&amp;"},
        EscapeCase{"AllFive", "a<b>'c'\"d\"&", "a&lt;b&gt;&apos;c&apos;&quot;d&quot;&amp;"},
        EscapeCase{"Utf8AroundLessThan", "\xE4\xBA\x9C<\xEF\xBD\x9E",
                   "\xE4\xBA\x9C&lt;\xEF\xBD\x9E"},
        EscapeCase{"CharacterReferenceAndControls", "&#65;\t\n", "&amp;#65;\t\n"},
        EscapeCase{"Cp932TrailBytes5C", "\x95\x5C<\x83\x5C", "\x95\x5C&lt;\x83\x5C"}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(WorkedExample, NamedFormByteForByte) {
    ConvertJob job;
    EXPECT_EQ(WriteFromFile(job, "example.csv"), ReadFile(DataFile("example-header.xml")));
}

TEST(WorkedExample, NumberedFormByteForByte) {
    ConvertJob job;
    job.header = false;
    EXPECT_EQ(WriteFromFile(job, "example.csv"), ReadFile(DataFile("example-numbered.xml")));
}

TEST(WorkedExample, ShiftJisInAndOut) {
    // 0xED40 is a NEC-selected IBM code; iconv writes its character as 0xFA5C.
    ConvertJob job;
    EXPECT_EQ(WriteFromFile(job, "japanese.csv"), ReadFile(DataFile("japanese-header.xml")));
}

struct DocCase {
    const char* what;
    std::vector<std::string> input;
    bool header;
    std::vector<std::string> rows;  // the lines between the root's two lines
};

void PrintTo(const DocCase& c, std::ostream* os) {
    *os << c.what;
}

class Document : public testing::TestWithParam<DocCase> {};

TEST_P(Document, WritesTheRowBlocks) {
    const DocCase& c = GetParam();
    ConvertJob job;
    job.header = c.header;
    std::vector<std::string> lines{kDecl, "", "<root>", ""};
    lines.insert(lines.end(), c.rows.begin(), c.rows.end());
    lines.push_back("</root>");
    EXPECT_EQ(Write(job, c.input), Crlf(lines));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, Document,
    testing::Values(DocCase{"empty_input", {}, true, {}},
                    DocCase{"empty_input_numbered", {}, false, {}},
                    DocCase{"lone_line_0_named_gives_no_row", {"a,b"}, true, {}},
                    DocCase{"lone_line_0_numbered_is_a_row",
                            {"a,,b"},
                            false,
                            {"<line>", "     <td1>a</td1>", "     <td2></td2>", "     <td3>b</td3>",
                             "</line>", ""}},
                    DocCase{"lone_empty_line_0_numbered", {""}, false, {"<line>", "</line>", ""}},
                    DocCase{"empty_row", {"a,b", ""}, true, {"<line>", "</line>", ""}},
                    DocCase{"blank_value_written_empty_skipped",
                            {"a,b,c", " ,,x"},
                            true,
                            {"<line>", "     <a> </a>", "     <c>x</c>", "</line>", ""}},
                    DocCase{"empty_values_of_line_0_numbered",
                            {"a,,c", "1,2,3"},
                            false,
                            {"<line>", "     <td1>a</td1>", "     <td2></td2>", "     <td3>c</td3>",
                             "</line>", "", "<line>", "     <td1>1</td1>", "     <td2>2</td2>",
                             "     <td3>3</td3>", "</line>", ""}},
                    DocCase{"extra_fields_dropped_named",
                            {"a,b", "1,2,3,4"},
                            true,
                            {"<line>", "     <a>1</a>", "     <b>2</b>", "</line>", ""}},
                    DocCase{"extra_fields_dropped_numbered",
                            {"a", "1,2"},
                            false,
                            {"<line>", "     <td1>a</td1>", "</line>", "", "<line>",
                             "     <td1>1</td1>", "</line>", ""}},
                    DocCase{"empty_line_0_empties_every_row",
                            {"", "1,2", "3"},
                            true,
                            {"<line>", "</line>", "", "<line>", "</line>", ""}},
                    DocCase{"empty_line_0_numbered",
                            {"", "1,2"},
                            false,
                            {"<line>", "</line>", "", "<line>", "</line>", ""}},
                    DocCase{"names_escaped_and_may_be_empty",
                            {"a<b,,c", "1,2,&"},
                            true,
                            {"<line>", "     <a&lt;b>1</a&lt;b>", "     <>2</>",
                             "     <c>&amp;</c>", "</line>", ""}},
                    DocCase{"tenth_field_is_td10",
                            {"1,2,3,4,5,6,7,8,9,10", ",,,,,,,,,x"},
                            false,
                            {"<line>", "     <td1>1</td1>", "     <td2>2</td2>",
                             "     <td3>3</td3>", "     <td4>4</td4>", "     <td5>5</td5>",
                             "     <td6>6</td6>", "     <td7>7</td7>", "     <td8>8</td8>",
                             "     <td9>9</td9>", "     <td10>10</td10>", "</line>", "", "<line>",
                             "     <td10>x</td10>", "</line>", ""}}),
    [](const auto& p) { return std::string(p.param.what); });

struct StylesheetCase {
    const char* what;
    bool xslt;
    std::string xslpass;
    std::vector<std::string> head;  // the lines before the first empty line
};

void PrintTo(const StylesheetCase& c, std::ostream* os) {
    *os << c.what;
}

class Stylesheet : public testing::TestWithParam<StylesheetCase> {};

TEST_P(Stylesheet, LineOnlyWhenSwitchedOnAndNamed) {
    const auto& c = GetParam();
    ConvertJob job;
    job.xslt = c.xslt;
    job.xslpass = c.xslpass;
    std::vector<std::string> lines = c.head;
    lines.insert(lines.end(), {"", "<root>", "", "</root>"});
    EXPECT_EQ(Write(job, {}), Crlf(lines));
}

INSTANTIATE_TEST_SUITE_P(
    Switch, Stylesheet,
    testing::Values(StylesheetCase{"on_initial_text",
                                   true,
                                   "*.xsl",
                                   {kDecl, R"(<?xml-stylesheet type="text/xsl" href="*.xsl" ?>)"}},
                    StylesheetCase{
                        "on_not_escaped",
                        true,
                        "a&b\".xsl",
                        {kDecl, R"(<?xml-stylesheet type="text/xsl" href="a&b".xsl" ?>)"}},
                    StylesheetCase{"on_but_empty", true, "", {kDecl}},
                    StylesheetCase{"off", false, "style.xsl", {kDecl}}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(DocumentNames, TagsAreWrittenAsTyped) {
    ConvertJob job;
    job.roottag = " r&<";
    job.linetag = "\xE8\xA1\x8C";  // 行
    EXPECT_EQ(Write(job, {"a", "1"}), Crlf({kDecl, "", "< r&<>", "", "<\x8D\x73>", "     <a>1</a>",
                                            "</\x8D\x73>", "", "</ r&<>"}));
}

TEST(DocumentNames, UnencodableNameIsReported) {
    ConvertJob job;
    job.linetag = "\xE2\x82\xAC";  // the euro sign has no code in CP932
    LineStore store;
    StoreLines(store, {"a", "1"});
    StringSink sink;
    EXPECT_EQ(WriteXmlDocument(sink, job, store), WriteStatus::Unencodable);
}

TEST(DocumentHugeValues, CrossTheWriteBufferIntact) {
    // Longer than the writer's buffer: entities and two-byte codes at its edges.
    std::string value;
    std::string expected;
    for (int i = 0; i < 300000; ++i) {
        value += (i % 3 == 0) ? "&" : (i % 3 == 1) ? "\x88\x9F" : "\"";
        expected += (i % 3 == 0) ? "&amp;" : (i % 3 == 1) ? "\x88\x9F" : "&quot;";
    }
    ConvertJob job;
    job.header = false;
    EXPECT_EQ(Write(job, {value}),
              Crlf({kDecl, "", "<root>", "", "<line>", "     <td1>" + expected + "</td1>",
                    "</line>", "", "</root>"}));
}

TEST(DocumentManyFields, CrossTheWriteBufferIntact) {
    // About 2 MB of field lines: many flushes in the middle of rows.
    std::vector<std::string> lines(201);
    std::string expected;
    for (int k = 0; k < 100; ++k) lines[0].append(k ? ",n" : "n").append(std::to_string(k));
    for (int i = 1; i < 201; ++i) {
        expected.append("<line>\r\n");
        for (int k = 0; k < 100; ++k) {
            const std::string row = std::to_string(i);
            const std::string name = std::to_string(k);
            const std::string tail(static_cast<std::size_t>(k % 7), 'x');
            lines[static_cast<std::size_t>(i)]
                .append(k ? "," : "")
                .append(row)
                .append("'\x88\x9F&")
                .append(tail);
            expected.append("     <n").append(name).append(">").append(row);
            expected.append("&apos;\x88\x9F&amp;")
                .append(tail)
                .append("</n")
                .append(name)
                .append(">\r\n");
        }
        expected.append("</line>\r\n\r\n");
    }
    ConvertJob job;
    EXPECT_EQ(Write(job, lines), Crlf({kDecl, "", "<root>", ""}) + expected + "</root>\r\n");
}

TEST(DocumentEntitiesAtBufferEdges, AreWrittenWhole) {
    // Values dense with six-byte entities, in every length up to 70, so that
    // entities and tags fall on every place around the writer's buffer end;
    // with the 32-byte vector path and with the 16-byte one.
    for (const bool wide : {true, false}) {
        const test::ScopedVectorPath path(wide);
        std::vector<std::string> lines{"h,i"};
        std::string expected;
        for (int i = 1; i < 201; ++i) {
            std::string line;
            std::string rows;
            for (int k = 0; k < 40; ++k) {
                std::string v;
                for (int c = 0; c < (i * 7 + k) % 71 + 1; ++c) v += (c + k) % 3 ? '"' : 'a';
                if (k < 2) {
                    rows.append("     <").append(k ? "i" : "h").append(">").append(EscapeItem(v));
                    rows.append("</").append(k ? "i" : "h").append(">\r\n");
                }
                line.append(k ? "," : "").append(v);
            }
            lines.push_back(line);
            expected.append("<line>\r\n").append(rows).append("</line>\r\n\r\n");
        }
        // Line 0 names only two fields, so most of each line is dropped: write
        // sixty lines' worth of values as a lone line 0 in the numbered form.
        ConvertJob job;
        EXPECT_EQ(Write(job, lines), Crlf({kDecl, "", "<root>", ""}) + expected + "</root>\r\n");
        job.header = false;
        std::string many;
        for (int r = 0; r < 60; ++r) many.append(lines[200]).append(r + 1 < 60 ? "," : "");
        std::string expected_many = "<line>\r\n";
        const std::vector<std::string> all = SplitFields(many);
        for (std::size_t k = 0; k < all.size(); ++k) {
            expected_many.append("     <td").append(std::to_string(k + 1)).append(">");
            expected_many.append(EscapeItem(all[k])).append("</td").append(std::to_string(k + 1));
            expected_many.append(">\r\n");
        }
        expected_many.append("</line>\r\n\r\n");
        EXPECT_EQ(Write(job, {many}),
                  Crlf({kDecl, "", "<root>", ""}) + expected_many + "</root>\r\n");
    }
}

TEST(DocumentBlockEscapes, EachCharacterAtEveryOffsetBeforeEveryComma) {
    // The writer takes values sixteen bytes at a time and replaces all the
    // escapes of a block together: put each of the five, alone and with a
    // second one three bytes on, at every offset of two blocks (one row per
    // offset), with the value's comma at every place after it (one field per
    // place; the last field ends with the line instead).
    const std::string five = "&<>'\"";
    std::string line0 = "f1";
    for (int k = 2; k <= 40; ++k) line0.append(",f").append(std::to_string(k));
    for (const char c : five) {
        std::vector<std::string> lines{line0};
        std::string expected;
        for (int at = 0; at < 32; ++at) {
            std::string line;
            expected.append("<line>\r\n");
            for (int comma = at + 1; comma <= 40; ++comma) {
                std::string v(static_cast<std::size_t>(comma), 'x');
                v[static_cast<std::size_t>(at)] = c;
                if (at + 3 < comma) v[static_cast<std::size_t>(at + 3)] = five[(at & 3) + 1u];
                line.append(line.empty() ? "" : ",").append(v);
                const std::string name = "f" + std::to_string(comma - at);
                expected.append("     <").append(name).append(">").append(EscapeItem(v));
                expected.append("</").append(name).append(">\r\n");
            }
            lines.push_back(line);
            expected.append("</line>\r\n\r\n");
        }
        ConvertJob job;
        EXPECT_EQ(Write(job, lines), Crlf({kDecl, "", "<root>", ""}) + expected + "</root>\r\n")
            << "character " << c;
    }
}

TEST(DocumentLongLine0, NumbersMadeAgainForEachRow) {
    // A lone line 0 of more than a megabyte of fields in the numbered form: the
    // writer does not keep the td<k> tags but makes each one as it goes.
    std::string line0(1 << 20, ',');
    line0 = "a" + line0 + "b&";
    ConvertJob job;
    job.header = false;
    std::string expected = "<line>\r\n     <td1>a</td1>\r\n";
    for (std::size_t k = 2; k <= (1u << 20); ++k) {
        expected.append("     <td").append(std::to_string(k)).append("></td");
        expected.append(std::to_string(k)).append(">\r\n");
    }
    expected.append("     <td1048577>b&amp;</td1048577>\r\n</line>\r\n\r\n");
    EXPECT_EQ(Write(job, {line0}), Crlf({kDecl, "", "<root>", ""}) + expected + "</root>\r\n");
}

TEST(DocumentLongLine0, NamesWalkedAlongsideEachRow) {
    // A line 0 of more than a megabyte of names: the writer does not keep its
    // escaped names but walks it with every row.
    std::string line0;
    for (int k = 0; k < 200000; ++k) line0.append("n").append(std::to_string(k)).append(",");
    line0 += "x<y";
    std::string row = "a";
    row.append(200000, ',');
    row.push_back('&');
    ConvertJob job;
    EXPECT_EQ(
        Write(job, {line0, row, ",b"}),
        Crlf({kDecl, "", "<root>", "", "<line>", "     <n0>a</n0>", "     <x&lt;y>&amp;</x&lt;y>",
              "</line>", "", "<line>", "     <n1>b</n1>", "</line>", "", "</root>"}));
}

TEST(DocumentLongLine0, EmptyNamesWalkedAlongsideEachRow) {
    // A line 0 of more than a megabyte, most of its names empty: a value under
    // an empty name is written under the empty tag, as in a short line 0.
    const std::string line0 = "a" + std::string(1 << 20, ',') + "b";
    std::string row = "1,2,";
    row.append((1 << 20) - 2, ',');
    row.push_back('3');
    ConvertJob job;
    EXPECT_EQ(Write(job, {line0, row}),
              Crlf({kDecl, "", "<root>", "", "<line>", "     <a>1</a>", "     <>2</>",
                    "     <b>3</b>", "</line>", "", "</root>"}));
}

TEST(DocumentLongName, AKeptNameLongerThanTheDirectWrites) {
    // One name of 100 KB in a short line 0: kept, but written the checked way.
    const std::string name(100000, 'n');
    ConvertJob job;
    EXPECT_EQ(Write(job, {name + ",b", "1,2"}),
              Crlf({kDecl, "", "<root>", "", "<line>", "     <" + name + ">1</" + name + ">",
                    "     <b>2</b>", "</line>", "", "</root>"}));
}

class RefusingSink final : public ByteSink {
  public:
    bool Write(const char*, std::size_t) override {
        errno = ENOSPC;
        return false;
    }
};

TEST(DocumentSink, AFailedWriteEndsTheDocument) {
    LineStore store;
    StoreLines(store, {"a", std::string(1 << 20, 'x')});
    RefusingSink sink;
    ConvertJob job;
    EXPECT_EQ(WriteXmlDocument(sink, job, store), WriteStatus::SinkFailed);
}

// Takes the bytes of the first `good` writes, then refuses every write.
class FailingLaterSink final : public ByteSink {
  public:
    explicit FailingLaterSink(int good) : good_(good) {}
    bool Write(const char* data, std::size_t size) override {
        ++writes;
        if (writes > good_) {
            errno = EIO;
            return false;
        }
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
    int writes = 0;

  private:
    int good_;
};

TEST(DocumentSink, AWriteFailingLaterEndsTheDocumentWithItsReason) {
    // A document of many buffers, which are written while the next ones are
    // made: whichever write fails, the document ends there, the reason is
    // kept, and no byte is written after it.
    LineStore store;
    StoreLines(store, {"a", std::string(3 << 20, '&')});
    ConvertJob job;
    StringSink whole;
    ASSERT_EQ(WriteXmlDocument(whole, job, store), WriteStatus::Ok);
    for (const bool behind : {true, false}) {
        for (const int good : {0, 1, 2, 3, 7, 30}) {
            WorkThread thread;
            FailingLaterSink sink(good);
            errno = 0;
            EXPECT_EQ(WriteXmlDocument(sink, job, store, nullptr, behind ? &thread : nullptr),
                      WriteStatus::SinkFailed)
                << good;
            EXPECT_EQ(errno, EIO) << good;
            EXPECT_EQ(sink.writes, good + 1) << good;
            EXPECT_EQ(whole.bytes.compare(0, sink.bytes.size(), sink.bytes), 0) << good;
        }
    }
}

}  // namespace
}  // namespace tavren
