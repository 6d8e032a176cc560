// SPDX-License-Identifier: MIT
// Lines read on one thread while the document is written from them on
// another: the document is the one written after reading, a failed reading
// stops it, the lines stay where they were handed over while the buffer grows,
// and whole runs on large files report a failure of the input before one of
// the output and leave an existing output as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/convertzuxml.h"
#include "convert/csv/csvlines.h"
#include "convert/xml/xmldocument.h"
#include "tests/support/files.h"
#include "tests/support/runs.h"
#include "tests/support/sources.h"

namespace tavren {
namespace {

namespace fs = std::filesystem;
using test::FileSizeLimit;
using test::FirstLine;
using test::LastLine;
using test::ReadFile;
using test::RunJob;
using test::Shown;
using test::TempDir;
using test::WriteFile;

// Gives its bytes in small reads, so that the writer catches up with the
// reader.
test::HintedSource Trickle(std::string_view bytes, std::size_t hint, bool fail_at_end) {
    return test::HintedSource(bytes, hint, fail_at_end, 4096);
}

// Reads `source` on a thread of its own while the document is written here.
WriteStatus WriteWhileReading(ByteSource& source, const ConvertJob& job, LineStore& store,
                              StringSink& sink, ReadResult& read) {
    LineFeed feed;
    store.feed = &feed;
    std::thread reader([&] {
        read = ReadCsvLines(source, store);
        feed.Finish(read.status == ReadStatus::Ok);
    });
    const WriteStatus written = WriteXmlDocument(sink, job, store);
    reader.join();
    store.feed = nullptr;
    return written;
}

// `n` lines of about `size` bytes each after a header of three names, line
// `bad` (counted from 1; 0 for none) ending in a byte that is not code page 932.
std::string Rows(int n, std::size_t size, int bad = 0) {
    std::string s = "a,b,c\r\n";
    for (int i = 2; i <= n; ++i) {
        // The last value begins with a quote that does not end it.
        std::string line = std::to_string(i) + ",\x93\xFA\x96\x7B&<,\"q";
        while (line.size() < size) line += "xyz\x82\xA0'>";
        if (i == bad) line += '\x80';
        s += line + "\r\n";
    }
    return s;
}

struct FeedCase {
    const char* what;
    std::string (*make)();  // made when the case runs, not at every start of the program
    bool header = true;
    bool fail_at_end = false;
    ReadStatus status = ReadStatus::Ok;
};

void PrintTo(const FeedCase& c, std::ostream* os) {
    *os << c.what;
}

class WriteWhileReadingCase : public testing::TestWithParam<FeedCase> {};

TEST_P(WriteWhileReadingCase, GivesTheDocumentOfTheWholeReadOrStops) {
    const FeedCase& c = GetParam();
    const std::string input = c.make();
    ConvertJob job;
    job.header = c.header;
    for (const std::size_t hint : {input.size() + 1, std::size_t{0}}) {
        test::HintedSource source = Trickle(input, hint, c.fail_at_end);
        LineStore store;
        StringSink sink;
        ReadResult read;
        const WriteStatus written = WriteWhileReading(source, job, store, sink, read);
        EXPECT_EQ(read.status, c.status) << hint;
        if (c.status != ReadStatus::Ok) {
            EXPECT_EQ(written, WriteStatus::Stopped) << hint;
            EXPECT_EQ(sink.bytes.find("</root>"), std::string::npos) << hint;
            continue;
        }
        // The same input read first, then written.
        MemorySource whole(input);
        LineStore first;
        ASSERT_EQ(ReadCsvLines(whole, first).status, ReadStatus::Ok);
        StringSink expected;
        ASSERT_EQ(WriteXmlDocument(expected, job, first), WriteStatus::Ok);
        EXPECT_EQ(written, WriteStatus::Ok) << hint;
        EXPECT_EQ(sink.bytes, expected.bytes) << hint;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteWhileReadingCase,
    testing::Values(FeedCase{"empty", [] { return std::string{}; }},
                    FeedCase{"empty_numbered", [] { return std::string{}; }, false},
                    FeedCase{"one_line", [] { return std::string{"a,b"}; }},
                    FeedCase{"one_line_numbered", [] { return std::string{"a,b"}; }, false},
                    FeedCase{"one_line_ended_numbered", [] { return std::string{"a,b\r\n"}; },
                             false},
                    FeedCase{"two_lines", [] { return std::string{"a,b\r\n1,&"}; }},
                    FeedCase{"two_lines_numbered", [] { return std::string{"a,b\r\n1,&"}; }, false},
                    // Documents of several buffers, written on the writer's thread.
                    FeedCase{"large", [] { return Rows(201, 5000); }},
                    FeedCase{"large_numbered", [] { return Rows(201, 5000); }, false},
                    FeedCase{"one_long_line", [] { return std::string(3 << 20, '&'); }, false},
                    FeedCase{"bad_last_line", [] { return Rows(201, 5000, 201); }, true, false,
                             ReadStatus::InvalidBytes},
                    FeedCase{"bad_second_line", [] { return Rows(3, 100, 2); }, true, false,
                             ReadStatus::InvalidBytes},
                    FeedCase{"ends_inside_a_code", [] { return Rows(200, 5000) + "\x88"; }, true,
                             false, ReadStatus::InvalidBytes},
                    FeedCase{"too_many_lines", [] { return Rows(202, 5000); }, true, false,
                             ReadStatus::TooManyLines},
                    FeedCase{"read_fails_late", [] { return Rows(201, 5000); }, true, true,
                             ReadStatus::ReadFailed},
                    FeedCase{"read_fails_in_line_0", [] { return std::string{"a,b"}; }, false, true,
                             ReadStatus::ReadFailed}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(WriteWhileReading, LinesStayWhereTheyWereHandedOverWhileTheBufferGrows) {
    // A hint far too small: the buffer grows many times while lines are out.
    const std::string input = Rows(201, 20000);
    test::HintedSource source = Trickle(input, 4096, false);
    LineStore store;
    LineFeed feed;
    store.feed = &feed;
    ReadResult read;
    std::thread reader([&] {
        read = ReadCsvLines(source, store);
        feed.Finish(read.status == ReadStatus::Ok);
    });
    std::vector<const char*> where;
    std::vector<std::string> seen;
    for (int i = 0; feed.Wait(i); ++i) {
        const std::string_view line = store.csvline[static_cast<std::size_t>(i)];
        where.push_back(line.data());
        seen.emplace_back(line);
    }
    reader.join();
    ASSERT_EQ(read.status, ReadStatus::Ok);
    ASSERT_EQ(store.linecount, 201);
    ASSERT_EQ(where.size(), 201u);
    for (std::size_t i = 0; i < where.size(); ++i) {
        EXPECT_EQ(store.csvline[i].data(), where[i]) << i;
        EXPECT_EQ(store.csvline[i], seen[i]) << i;
    }
}

// Whole runs on inputs large enough to be read while the document is written.
constexpr std::size_t kLineSize = 8000;  // 201 lines: about 1.6 MB

using LargeRun = test::ConvertRun;

// The same job with its input read from a pipe, so read whole before the
// document is written.
std::vector<test::Shown> RunFromAPipe(const TempDir& dir, ConvertJob job,
                                      const std::string& input) {
    const fs::path fifo = dir / "in.fifo";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread feeder([&] { WriteFile(fifo, input); });
    job.csvpass = fifo.string();
    job.xmlpass = (dir / "piped.xml").string();
    auto shown = RunJob(job);
    feeder.join();
    fs::remove(fifo);
    return shown;
}

struct LargeRunCase {
    const char* what;
    std::function<void(ConvertJob&)> change;
};

void PrintTo(const LargeRunCase& c, std::ostream* os) {
    *os << c.what;
}

// Puts `text` at the start (or the end) of line `n` of `input`, counted from 1.
std::string AtLine(std::string input, int n, const std::string& text, bool at_end = false) {
    std::size_t at = 0;
    for (int i = 1; i < n; ++i) at = input.find("\r\n", at) + 2;
    if (at_end) at = input.find("\r\n", at);
    return input.insert(at, text);
}

// A line of `size` bytes of two-byte characters, `marks` spread over it.
std::string LongLine(std::size_t size, const std::vector<std::string>& marks) {
    std::string line;
    const std::size_t every = size / (marks.size() + 1) / 2 * 2;
    for (const std::string& mark : marks) {
        for (std::size_t i = 0; i < every; i += 2) line += "\x88\x9F";
        line += mark;
    }
    while (line.size() < size) line += "\x88\x9F";
    return line;
}

// Inputs whose characters that strict Shift_JIS readers refuse or change are
// in different places: on a late line, on many lines, on line 0, in values
// beyond line 0's names, in lines of ASCII alone, and in a line long enough to
// be looked at piece by piece while the rest of it is read.
struct LargeInput {
    const char* what;
    std::function<std::string()> make;
};

void PrintTo(const LargeInput& c, std::ostream* os) {
    *os << c.what;
}

const LargeInput kLargeInputs[] = {
    {"late_char",
     [] {
         std::string input = Rows(201, kLineSize);
         return input.insert(input.rfind("\r\n201,") + 6, "\x81\x60");
     }},
    {"many_chars",
     [] {
         std::string input = Rows(201, kLineSize);
         const std::pair<int, const char*> chars[] = {
             {2, "\\"},         {3, "\x87\x40"},   {60, "~"},         {100, "\xED\x40"},
             {150, "\x81\x7C"}, {170, "\xFA\x55"}, {200, "\x81\x61"}, {201, "\x87\x40"}};
         for (const auto& [line, text] : chars) input = AtLine(input, line, text);
         return input;
     }},
    {"in_line_0", [] { return AtLine(Rows(201, kLineSize), 1, "\x81\x60"); }},
    {"in_values_left_out",
     [] {
         std::string input = AtLine(Rows(201, kLineSize), 5, ",\x87\x40", true);
         return AtLine(AtLine(input, 7, ",x", true), 9, "\x81\x60");
     }},
    {"ascii_lines",
     [] {
         std::string input = "a,b,c\r\n";
         for (int i = 2; i <= 200; ++i) {
             std::string line(kLineSize, 'x');
             if (i % 50 == 0) line[kLineSize / 2] = '~';
             if (i == 120) line.back() = '\\';
             input += line + "\r\n";
         }
         // A long last line whose tilde is written (the commas hold no value).
         return input + "~" + std::string(3 << 20, ',');
     }},
    {"long_line",
     [] {
         return AtLine(Rows(201, kLineSize), 100,
                       LongLine(3 << 20, {"\x81\x60", "\x87\x40", "\\", "\xFB\xFC"}) + ",");
     }},
    {"long_line_of_values",
     [] {
         // Values beyond line 0's names all along it, and a quote half-way.
         return AtLine(Rows(201, kLineSize), 50,
                       LongLine(3 << 20, {",\x81\x60,", ",\"q,", ",~,"}) + ",");
     }},
};

class LargeRunWhole : public LargeRun,
                      public testing::WithParamInterface<std::tuple<LargeRunCase, LargeInput>> {};

TEST_P(LargeRunWhole, WritesAndTellsAsARunThatReadsFirst) {
    // The later lines hold quoted values cut at commas as well.
    const auto& [change, made] = GetParam();
    const std::string input = made.make();
    WriteFile(dir_ / "in.csv", input);
    ConvertJob job = Job();
    change.change(job);
    const auto shown = RunJob(job);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::Completed);
    if (job.encoding == DocumentEncoding::ShiftJis) {
        EXPECT_NE(shown[0].text.find("厳密なShift_JIS"), std::string::npos) << shown[0].text;
    }

    const auto piped = RunFromAPipe(dir_, job, input);
    ASSERT_EQ(piped.size(), 1u);
    EXPECT_EQ(shown[0].text, piped[0].text);
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), ReadFile(dir_ / "piped.xml"));
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", "out.xml", "piped.xml"}));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, LargeRunWhole,
    testing::Combine(
        testing::Values(LargeRunCase{"named", [](ConvertJob&) {}},
                        LargeRunCase{"numbered", [](ConvertJob& j) { j.header = false; }},
                        LargeRunCase{"utf8",
                                     [](ConvertJob& j) { j.encoding = DocumentEncoding::Utf8; }},
                        LargeRunCase{"stylesheet", [](ConvertJob& j) { j.xslt = true; }}),
        testing::ValuesIn(kLargeInputs)),
    [](const auto& p) {
        return std::string(std::get<0>(p.param).what) + "_" + std::get<1>(p.param).what;
    });

struct LargeFailure {
    const char* what;
    std::string (*make)();  // made when the case runs, not at every start of the program
    // Changes the job (and the folder) after out.xml was made.
    std::function<void(const TempDir&, ConvertJob&)> setup;
    bool small_file_limit;  // the document cannot grow past 64 KiB
    Outcome outcome;
    std::string_view text;
    std::string_view last_line = {};
};

void PrintTo(const LargeFailure& c, std::ostream* os) {
    *os << c.what;
}

void Nothing(const TempDir&, ConvertJob&) {}

void OutputFolderMissing(const TempDir& d, ConvertJob& j) {
    j.xmlpass = (d / "nowhere" / "out.xml").string();
}

void OutputIsAFolder(const TempDir& d, ConvertJob& j) {
    fs::create_directory(d / "sub.xml");
    j.xmlpass = (d / "sub.xml").string();
}

// The output through a link to the existing out.xml.
void OutputThroughALink(const TempDir& d, ConvertJob& j) {
    fs::create_symlink("out.xml", d / "link.xml");
    j.xmlpass = (d / "link.xml").string();
}

// The output through a link that points nowhere: opening it would make a file.
void OutputThroughADanglingLink(const TempDir& d, ConvertJob& j) {
    fs::create_symlink("made.xml", d / "dangling.xml");
    j.xmlpass = (d / "dangling.xml").string();
}

class LargeRunFailure : public LargeRun, public testing::WithParamInterface<LargeFailure> {};

TEST_P(LargeRunFailure, ReportsTheInputFirstAndLeavesTheOutputAsItWas) {
    const LargeFailure& c = GetParam();
    const std::string old = "<old>\r\n\x88\x9F</old>\r\n";
    WriteFile(dir_ / "out.xml", old);
    WriteFile(dir_ / "in.csv", c.make());
    ConvertJob job = Job();
    c.setup(dir_, job);
    const auto before = dir_.Names();

    std::vector<Shown> shown;
    {
        std::optional<FileSizeLimit> limit;
        if (c.small_file_limit) {
            ASSERT_TRUE(limit.emplace(64 * 1024).ok());
        }
        shown = RunJob(job);
    }

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, c.outcome) << shown[0].text;
    EXPECT_EQ(FirstLine(shown[0].text), c.text);
    if (!c.last_line.empty()) {
        EXPECT_EQ(LastLine(shown[0].text), c.last_line);
    }
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), old);
    EXPECT_EQ(dir_.Names(), before);  // nothing made, nothing left behind
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeRunFailure,
    testing::Values(
        LargeFailure{"bad_last_line", [] { return Rows(201, kLineSize, 201); }, Nothing, false,
                     Outcome::InvalidInput, msg::kInvalidInput, "201行目"},
        LargeFailure{"bad_last_line_before_a_missing_folder",
                     [] { return Rows(201, kLineSize, 201); }, OutputFolderMissing, false,
                     Outcome::InvalidInput, msg::kInvalidInput, "201行目"},
        LargeFailure{"bad_last_line_before_a_full_disk", [] { return Rows(201, kLineSize, 201); },
                     Nothing, true, Outcome::InvalidInput, msg::kInvalidInput, "201行目"},
        LargeFailure{"bad_last_line_through_a_link", [] { return Rows(201, kLineSize, 201); },
                     OutputThroughALink, false, Outcome::InvalidInput, msg::kInvalidInput,
                     "201行目"},
        LargeFailure{"bad_last_line_through_a_dangling_link",
                     [] { return Rows(201, kLineSize, 201); }, OutputThroughADanglingLink, false,
                     Outcome::InvalidInput, msg::kInvalidInput, "201行目"},
        LargeFailure{"ends_inside_a_code", [] { return Rows(200, kLineSize) + "\x88"; }, Nothing,
                     false, Outcome::InvalidInput, msg::kInvalidInput, "201行目"},
        LargeFailure{"too_many_lines", [] { return Rows(202, kLineSize); }, Nothing, false,
                     Outcome::TooManyLines, msg::kTooManyLines},
        LargeFailure{"too_many_lines_before_a_folder", [] { return Rows(202, kLineSize); },
                     OutputIsAFolder, false, Outcome::TooManyLines, msg::kTooManyLines},
        // The document fails while the input is still being read.
        LargeFailure{"full_disk", [] { return Rows(201, kLineSize); }, Nothing, true,
                     Outcome::OutputUnwritable, msg::kOutputUnwritable, "ファイルが大きすぎます。"},
        LargeFailure{"missing_folder", [] { return Rows(201, kLineSize); }, OutputFolderMissing,
                     false, Outcome::OutputUnwritable, msg::kOutputUnwritable,
                     "ファイルまたはフォルダーがありません。"}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace tavren
