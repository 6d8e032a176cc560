// SPDX-License-Identifier: MIT
// Reading lines into the store and splitting them into fields.
#include "convert/csv/csvlines.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/cp932/cp932.h"
#include "tests/support/sources.h"
#include "tests/support/vectorpath.h"

namespace tavren {
namespace {

using Lines = std::vector<std::string>;

// The pieces are joined with nothing between them, so a repeated line must bring its own line end.
// Zero times gives an empty string.
std::string Repeat(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line;
    return s;
}

// Goes by `linecount` and not by the size of `csvline`, so entries beyond the count of the latest
// read do not show. Each line is copied into a string of its own, which lets a test compare the
// whole store with one vector.
Lines Stored(const LineStore& store) {
    Lines lines;
    for (int i = 0; i < store.linecount; ++i) {
        lines.emplace_back(store.csvline[static_cast<std::size_t>(i)]);
    }
    return lines;
}

// `what` becomes part of the test's name, so it must be unique in its suite and consist of
// letters, digits and underscores, as GoogleTest demands. `lines` is the stored form, which can
// differ from the input in its codes and not just by the missing line ends.
struct LineCase {
    const char* what;
    std::string input;
    Lines lines;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.what;
}

// Each case is read in one piece and one byte at a time, so that a CR LF or a
// two-byte code split between two reads is seen as well.
class ReadLines : public testing::TestWithParam<std::tuple<LineCase, std::size_t>> {};

// A `max_read` of 0 puts no limit on a single read, while 1 hands over single bytes. The status is
// asserted before the lines are compared, since the store says nothing useful after a read that
// did not end in Ok.
TEST_P(ReadLines, StoresTheLinesWithoutTheirEnds) {
    const auto& [c, max_read] = GetParam();
    MemorySource source(c.input, max_read);
    LineStore store;
    const ReadResult r = ReadCsvLines(source, store);
    ASSERT_EQ(r.status, ReadStatus::Ok);
    EXPECT_EQ(Stored(store), c.lines);
}

// CR ends a line and an LF right after it belongs to that end; any other LF is content. A line end
// closes a line without opening another, so "a,b\r\n" is one line. In "a\r\r\nb" the first CR ends
// "a", the second ends an empty line and takes the LF along, and "b" remains. Recoding keeps the
// length: \xED\x40 becomes \xFA\x5C, two bytes for two. The NUL case passes its length of 3, as a
// plain literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, ReadLines,
    testing::Combine(
        testing::Values(
            LineCase{"empty_file", "", {}}, LineCase{"one_line_no_end", "a,b", {"a,b"}},
            LineCase{"one_line_crlf", "a,b\r\n", {"a,b"}},
            LineCase{"two_crlf_give_an_empty_line", "a\r\n\r\n", {"a", ""}},
            LineCase{"cr_alone_ends_lines", "a\rb\rc", {"a", "b", "c"}},
            LineCase{"lf_alone_stays_in_the_line", "a\nb\nc\n", {"a\nb\nc\n"}},
            LineCase{"lf_cr_is_lf_in_line_then_end", "a\n\rb", {"a\n", "b"}},
            LineCase{"cr_cr_lf", "a\r\r\nb", {"a", "", "b"}},
            LineCase{"leading_line_end", "\r\nx", {"", "x"}}, LineCase{"only_a_cr", "\r", {""}},
            LineCase{"shift_jis_kept",
                     "\x88\x9F,\xB1\r\n\x81\x60\x95\x5C",
                     {"\x88\x9F,\xB1", "\x81\x60\x95\x5C"}},
            // A character held twice is stored in the code that it is written with.
            LineCase{"duplicates_take_the_written_code",
                     "\xED\x40\x87\x90,\xFA\x54\xEE\xEF",
                     {"\xFA\x5C\x81\xE0,\x81\xCA\xFA\x40"}},
            LineCase{"nul_bytes_kept", std::string("a\0b", 3), {std::string("a\0b", 3)}}),
        testing::Values(std::size_t{0}, std::size_t{1})),
    [](const auto& p) {
        // Combine yields every `LineCase` twice, once for each read size, so the suffix is needed
        // to keep the two names apart.
        return std::string(std::get<0>(p.param).what) +
               (std::get<1>(p.param) == 1 ? "_bytewise" : "_whole");
    });

// The limit itself must still be accepted, whether or not the last line has an end of its own.
// With "\r\n" behind it, a reader that opened a new line after every end would count 202 and fail.
TEST(ReadLinesLimit, StoresExactly201Lines) {
    for (const std::string end : {"", "\r\n"}) {
        // 200 ended lines and "last" make 201, so "last" is found at index 200.
        std::string input = Repeat("x,y\r\n", 200) + "last" + end;
        MemorySource source(input);
        LineStore store;
        ASSERT_EQ(ReadCsvLines(source, store).status, ReadStatus::Ok);
        EXPECT_EQ(store.linecount, 201);
        EXPECT_EQ(store.csvline[200], "last");
    }
}

// The smallest things that can make a line too many: one character without a line end, and two
// forms of an empty line.
TEST(ReadLinesLimit, A202ndLineIsTooMany) {
    for (const std::string extra : {"z", "\r\n", "\r"}) {
        std::string input = Repeat("x\r\n", 201) + extra;
        MemorySource source(input);
        LineStore store;
        EXPECT_EQ(ReadCsvLines(source, store).status, ReadStatus::TooManyLines) << extra.size();
    }
}

// A megabyte of one-byte lines: the reader must stop at the 202nd. The input
// ends, so a reader that misses the limit fails the test instead of reading on
// for ever.
class MegabyteOfLines final : public ByteSource {
  public:
    // 1,048,576 bytes at two bytes a line make 524,288 lines, far beyond the limit of 201.
    static constexpr std::size_t kSize = std::size_t{1} << 20;
    // Fills the buffer as far as the megabyte lasts and returns 0 from then on, which marks the
    // end of the input. A call may ask for any size.
    std::ptrdiff_t Read(char* buf, std::size_t size) override {
        const std::size_t n = std::min(size, kSize - served_);
        // The choice hangs on the position in the whole input and not in the buffer, so the
        // pattern survives reads of odd length. After a first read of 3 bytes ('a', CR, 'a') the
        // next one starts at position 3 with the CR that belongs there.
        for (std::size_t i = 0; i < n; ++i) buf[i] = (served_ + i) % 2 == 0 ? 'a' : '\r';
        served_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    // Bytes handed out so far; public because the test reads it to see how far the reader went.
    std::size_t served_ = 0;
};

// Bytes without end, as /dev/zero or a FIFO that is never closed gives them:
// `line` again and again, with a size hint when one is given. Counts what it
// served, and fails the test rather than serving for ever.
class EndlessSource final : public ByteSource {
  public:
    EndlessSource(std::string line, std::size_t hint) : line_(std::move(line)), hint_(hint) {}
    std::ptrdiff_t Read(char* buf, std::size_t size) override {
        if (served_ > (std::size_t{64} << 20)) {
            ADD_FAILURE() << "read on past every limit";
            return 0;
        }
        for (std::size_t i = 0; i < size; ++i) buf[i] = line_[(served_ + i) % line_.size()];
        served_ += size;
        return static_cast<std::ptrdiff_t>(size);
    }
    std::size_t SizeHint() const override { return hint_; }
    std::size_t served_ = 0;

  private:
    std::string line_;
    std::size_t hint_;
};

struct SizeCase {
    const char* what;
    std::string bytes;  // repeated without end, or given once when `ends`
    bool ends;
    std::size_t hint;
    std::size_t most;
    ReadStatus status;
    std::size_t served_at_most;  // bytes that the reader may have asked for
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.what;
}

class ReadLinesSize : public testing::TestWithParam<SizeCase> {};

TEST_P(ReadLinesSize, StopsJustPastTheMostBytes) {
    const SizeCase& c = GetParam();
    LineStore store;
    if (c.ends) {
        test::HintedSource source(c.bytes, c.hint, false);
        EXPECT_EQ(ReadCsvLines(source, store, Noting::None, LineEnds::CrOrCrLf, c.most).status,
                  c.status);
        return;
    }
    EndlessSource source(c.bytes, c.hint);
    EXPECT_EQ(ReadCsvLines(source, store, Noting::None, LineEnds::CrOrCrLf, c.most).status,
              c.status);
    EXPECT_LE(source.served_, c.served_at_most);
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    Limits, ReadLinesSize,
    testing::Values(
        SizeCase{"zeros_without_end", std::string(1, '\0'), false, 0, 3 * kMiB,
                 ReadStatus::TooLarge, 3 * kMiB + 1},
        SizeCase{"one_long_line", "a", false, 0, kMiB + 7, ReadStatus::TooLarge, kMiB + 8},
        SizeCase{"few_long_lines", std::string(kMiB / 4, 'x') + "\r\n", false, 0, 2 * kMiB,
                 ReadStatus::TooLarge, 2 * kMiB + 1},
        SizeCase{"told_beforehand", "a", false, 5 * kMiB, 4 * kMiB, ReadStatus::TooLarge, 0},
        SizeCase{"exactly_the_most", std::string(1000, 'v') + "\r\n" + std::string(998, 'w'), true,
                 2000, 2000, ReadStatus::Ok, 0},
        SizeCase{"one_byte_more", std::string(1000, 'v') + "\r\n" + std::string(999, 'w'), true, 0,
                 2000, ReadStatus::TooLarge, 0},
        SizeCase{"hint_one_byte_more", std::string(2001, 'v'), true, 2001, 2000,
                 ReadStatus::TooLarge, 0}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(ReadLinesLimit, StopsAtThe202ndLineWithoutReadingOn) {
    MegabyteOfLines source;
    LineStore store;
    EXPECT_EQ(ReadCsvLines(source, store).status, ReadStatus::TooManyLines);
    EXPECT_LT(source.served_, MegabyteOfLines::kSize);
}

// The first read leaves three lines and the second brings one. A line count that was carried over,
// or lines appended to the old ones, would show up as extra entries in `Stored`.
TEST(ReadLinesReuse, ASecondReadStartsAfresh) {
    LineStore store;
    MemorySource first("a\r\nb\r\nc");
    ASSERT_EQ(ReadCsvLines(first, store).status, ReadStatus::Ok);
    MemorySource second("d");
    ASSERT_EQ(ReadCsvLines(second, store).status, ReadStatus::Ok);
    EXPECT_EQ(Stored(store), Lines{"d"});
}

// An input that must be refused, with the line that the reader has to name for it.
struct BadInput {
    const char* what;
    std::string input;
    int line;  // counted from 1
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.what;
}

class ReadInvalid : public testing::TestWithParam<BadInput> {};

// Both read sizes must name the same line. With single bytes a lead and its trail arrive in
// different reads, so the reader has to remember the lead and still blame the line it stands on.
TEST_P(ReadInvalid, NamesTheLineWithTheBadBytes) {
    for (const std::size_t max_read : {std::size_t{0}, std::size_t{1}}) {
        MemorySource source(GetParam().input, max_read);
        LineStore store;
        const ReadResult r = ReadCsvLines(source, store);
        EXPECT_EQ(r.status, ReadStatus::InvalidBytes);
        EXPECT_EQ(r.line, GetParam().line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadInvalid,
    testing::Values(
        BadInput{"single_x80", "\x80", 1}, BadInput{"xA0_on_line_3", "a\r\nb\r\n\xA0", 3},
        BadInput{"xFF_after_text", "ok\r\nabc\xFF\r\n", 2},
        BadInput{"lead_at_end_of_file", "a\r\n\x88", 2}, BadInput{"lead_before_cr", "\x88\r\nx", 1},
        BadInput{"lead_before_lf", "\x88\nx", 1}, BadInput{"bad_trail", "a\r\n\x88\x30", 2},
        // Every byte is read as Shift-JIS: a UTF-8 byte order mark is not.
        BadInput{"utf8_byte_order_mark",
                 "\xEF\xBB\xBF"
                 "a",
                 1}),
    [](const auto& p) { return std::string(p.param.what); });

// iconv's own view of a text: the code page 932 bytes of its characters as
// iconv writes them, or nothing when iconv cannot read the text.
bool IconvRoundTrip(const std::string& in, std::string& out) {
    // Converts `text` in one call and reports whether iconv could read all of it. The pointer and
    // length variables are copies that iconv moves along; the text itself is not written to, and
    // the const_cast is there only because iconv takes a non-const pointer.
    auto pass = [](const char* to, const char* from, const std::string& text, std::string& result) {
        iconv_t cd = iconv_open(to, from);
        // Three output bytes for each input byte are enough for the way to UTF-8, where a one-byte
        // half-width katakana becomes three bytes. The way back does not grow.
        result.assign(text.size() * 3 + 4, '\0');
        char* ip = const_cast<char*>(text.data());
        std::size_t il = text.size();
        char* op = result.data();
        std::size_t ol = result.size();
        // iconv returns -1 for a sequence it cannot convert and also for one cut off at the end of
        // the text, so a lone lead byte counts as unreadable.
        const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
        // `ol` is the room that was not used, so this leaves exactly the bytes written, also after
        // a failure.
        result.resize(result.size() - ol);
        iconv_close(cd);
        return ok;
    };
    std::string utf8;
    // The detour through UTF-8 is what settles duplicates: two codes of one character meet in the
    // same code point, and iconv writes that back as one code. When the first conversion fails the
    // second is not tried and `out` stays as it was.
    return pass("UTF-8", "CP932", in, utf8) && pass("CP932", "UTF-8", utf8, out);
}

// Long lines of random characters (ASCII, katakana, every two-byte code that
// iconv reads, the duplicates among them) checked against iconv, with a bad
// byte put at many places, block edges of the reader included; with the
// 32-byte vector path and with the 16-byte one.
class ReadLinesAgainstIconv : public testing::TestWithParam<bool> {
    // GoogleTest makes a new fixture object for each test, so the path is chosen before the body
    // runs and the member goes away with the fixture after it.
    test::ScopedVectorPath path_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Vectors, ReadLinesAgainstIconv, testing::Values(true, false),
                         [](const auto& p) { return p.param ? "wide" : "narrow"; });

// The expected lines come from iconv and not from the reader's own tables, so a wrong entry in
// those tables cannot hide itself.
TEST_P(ReadLinesAgainstIconv, LongMixedLines) {
    std::vector<std::string> pool;
    // Tries 124 first bytes with 189 second bytes and keeps what iconv reads. First bytes from
    // 0xA1 to 0xDF are half-width katakana by themselves, so such an entry is two characters and
    // not one code; that does no harm, since each entry is still whole characters. No second byte
    // is below 0x40, so no CR or LF gets in here.
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            std::string ignored;
            if (IconvRoundTrip(code, ignored)) pool.push_back(code);
        }
    }
    for (const char* s : {"a", ",", "\"", "&", "\xB1", "\xDF", " ", "\n"}) pool.emplace_back(s);
    // Guards the test itself: an iconv that read hardly anything would leave a small pool, and the
    // comparison would pass without showing much.
    ASSERT_GT(pool.size(), 9000u);

    // A fixed seed, and % in place of a distribution, give the same lines with every standard
    // library, so a failing round can be repeated.
    std::mt19937 rng(20261222);
    for (int round = 0; round < 40; ++round) {
        std::string input;
        Lines expected;
        for (int i = 0; i < 20; ++i) {
            std::string line;
            // 0 to 299 characters, so empty lines occur too. The 20 lines of a round stay far
            // below the limit of 201.
            const int chars = static_cast<int>(rng() % 300);
            for (int c = 0; c < chars; ++c) line += pool[rng() % pool.size()];
            std::string canonical;
            // Lines are built from whole characters, so joining them cannot form a new code across
            // a seam and iconv must accept the result.
            ASSERT_TRUE(IconvRoundTrip(line, canonical));
            expected.push_back(canonical);
            input += line + "\r\n";
        }
        // 61 is odd and no divisor of a block size, so the ends of the reads drift through the
        // blocks and fall inside two-byte codes as well.
        for (const std::size_t max_read : {std::size_t{0}, std::size_t{61}}) {
            MemorySource source(input, max_read);
            LineStore store;
            ASSERT_EQ(ReadCsvLines(source, store).status, ReadStatus::Ok);
            EXPECT_EQ(Stored(store), expected);
        }
        // A byte that no code may hold, at a random place.
        const std::size_t at = rng() % input.size();
        std::string broken = input;
        broken.insert(at, 1, static_cast<char>(0xFF));
        // Every CR before it ends a line; the pool holds none.
        const auto line =
            1 + std::count(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(at), '\r');
        MemorySource source(broken);
        LineStore store;
        const ReadResult r = ReadCsvLines(source, store);
        EXPECT_EQ(r.status, ReadStatus::InvalidBytes);
        EXPECT_EQ(r.line, line) << "at " << at;
    }
}

// Codes that iconv rejects, put at every place around the reader's 64-byte
// blocks of a long line, after ASCII and after two-byte characters.
TEST_P(ReadLinesAgainstIconv, BadCodesAtBlockEdges) {
    // Single bytes that are no character, codes without a character, and leads followed by a byte
    // that cannot be a trail, such as the LF in "\x88\x0A" and the 0x3F in "\xE0\x3F". The check
    // against iconv further down holds for each of them, so an entry that iconv accepts fails the
    // test.
    const std::vector<std::string> bad = {"\xFC\x4C", "\x85\x40", "\x81\x7F", "\xEF\x40",
                                          "\x80",     "\xA0",     "\xFD",     "\x88\x0A",
                                          "\x82\xF2", "\x82\x9E", "\x83\x97", "\x83\x7F",
                                          "\x81\xAD", "\x98\x73", "\x89\xFD", "\xE0\x3F"};
    for (const std::string& code : bad) {
        for (const std::string unit : {"a", "\x88\x9F", "\xB1"}) {
            // 0 to 139 passes the block edges at 64 and 128. With the two-byte unit the filling
            // ends on an even length: `at` 63 gives 64 bytes, the same as `at` 64, so the bad code
            // still starts between two characters.
            for (std::size_t at = 0; at < 140; ++at) {
                std::string line;
                while (line.size() < at) line += unit;
                // Filling up to 300 bytes afterwards keeps more text behind the bad code, so it is
                // not met merely in the remainder at the end of the line.
                line += code;
                while (line.size() < 300) line += unit;
                // With "ok" before it and "last" after it, the bad line is neither the first nor
                // the final one, so a reader that reports a constant or the last line is caught.
                // The four bytes of "ok\r\n" also shift the line against the start of the input.
                const std::string input = "ok\r\n" + line + "\r\nlast";
                MemorySource source(input);
                LineStore store;
                const ReadResult r = ReadCsvLines(source, store);
                std::string ignored;
                ASSERT_FALSE(IconvRoundTrip(line, ignored));
                EXPECT_EQ(r.status, ReadStatus::InvalidBytes) << at;
                EXPECT_EQ(r.line, 2) << at;
            }
        }
    }
}

class FailingSource final : public ByteSource {
  public:
    // Delivers one good byte on the first call and fails from then on, so the failure comes after
    // reading has begun. errno is set right before the return, as the reader takes its reason from
    // there.
    std::ptrdiff_t Read(char* buf, std::size_t size) override {
        if (calls_++ == 0 && size > 0) {
            buf[0] = 'a';
            return 1;
        }
        errno = EIO;
        return -1;
    }
    int calls_ = 0;
};

// The byte already read must not turn the result into Ok with a short line: a failed read is not
// the end of the input.
TEST(ReadLinesFailure, ReportsTheSourcesReason) {
    FailingSource source;
    LineStore store;
    const ReadResult r = ReadCsvLines(source, store);
    EXPECT_EQ(r.status, ReadStatus::ReadFailed);
    EXPECT_EQ(r.error, EIO);
}

// Each case is read with the exact size as hint, with a hint too small (so
// that the buffer grows while lines are being checked), and with no hint; all
// three must agree.
using test::HintedSource;

// Line i of a large input: `units` times 16 bytes (47 KiB by default) of ASCII
// and two-byte codes, some of them stored in another code (NEC-selected IBM
// extensions).
std::string LargeLine(int i, int units) {
    // The number in front makes every line different, and its one to three digits shift the
    // 16-byte units against the blocks from line to line. The first comma is the one after the
    // number, which `LargeInput` relies on to find where the units start.
    std::string line = "r" + std::to_string(i) + ",";
    for (int k = 0; k < units; ++k) line += "ab,\x82\xA0\x88\x9F\xED\x40\x87\x90xyz&<";
    return line;
}

// `bad` goes between two characters of line `bad_line` (counted from 0),
// 1000 units into it, or (with a negative `bad_unit`) that many units before
// its end.
std::string LargeInput(int lines, int bad_line, const std::string& bad, bool end_cr,
                       int units = 3000, int bad_unit = 1000) {
    // A `bad_line` of -1 matches no line and gives a valid input. For -2 of 200,000 units the
    // place is unit 199,998, that is 32 bytes before the end of the line. Since it is counted in
    // whole units from behind the first comma, `bad` does not split a character.
    std::string s;
    for (int i = 0; i < lines; ++i) {
        std::string line = LargeLine(i, units);
        const int unit = bad_unit >= 0 ? bad_unit : units + bad_unit;
        if (i == bad_line)
            line.insert(line.find(',') + 1 + 16 * static_cast<std::size_t>(unit), bad);
        s += line;
        if (i + 1 < lines || end_cr) s += "\r\n";
    }
    return s;
}

// A lead byte put just before the end of line `line` (counted from 1).
std::string LeadBeforeLineEnd(std::string input, int line) {
    // Steps from one CR LF to the next until it stands on the one that ends `line`, then puts the
    // lead in front of it. The line must have an end: the last line of an input made without
    // `end_cr` has none to find.
    std::size_t at = 0;
    for (int i = 0; i < line; ++i) at = input.find("\r\n", i == 0 ? 0 : at + 2);
    return input.insert(at, "\x88");
}

// A case's input is made when the case runs: the table holds over 150 MiB of
// them, which every start of the test program would otherwise build.
struct LargeCase {
    const char* what;
    std::string (*make)();
    bool fail_at_end;  // the source fails instead of ending
    ReadStatus status;
    int line;  // InvalidBytes: counted from 1
};

void PrintTo(const LargeCase& c, std::ostream* os) {
    *os << c.what;
}

class ReadLarge : public testing::TestWithParam<LargeCase> {};

TEST_P(ReadLarge, AgreesWithTheCheckInOrder) {
    const LargeCase& c = GetParam();
    const std::string input = c.make();
    ASSERT_GT(input.size(), std::size_t{9} << 20);
    LineStore in_order;
    HintedSource plain(input, 0, c.fail_at_end);
    const ReadResult expected = ReadCsvLines(plain, in_order);
    EXPECT_EQ(expected.status, c.status);
    if (c.status == ReadStatus::InvalidBytes) {
        EXPECT_EQ(expected.line, c.line);
    }
    for (const std::size_t hint : {input.size(), std::size_t{9} << 20}) {
        SCOPED_TRACE(hint);
        LineStore store;
        HintedSource source(input, hint, c.fail_at_end);
        const ReadResult r = ReadCsvLines(source, store);
        EXPECT_EQ(r.status, c.status);
        if (c.status == ReadStatus::InvalidBytes) {
            EXPECT_EQ(r.line, c.line);
        }
        if (c.status == ReadStatus::ReadFailed) {
            EXPECT_EQ(r.error, EIO);
        }
        if (c.status == ReadStatus::Ok) {
            EXPECT_EQ(Stored(store), Stored(in_order));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadLarge,
    testing::Values(
        LargeCase{"valid", [] { return LargeInput(201, -1, "", false); }, false, ReadStatus::Ok, 0},
        LargeCase{"valid_ending_in_cr_lf", [] { return LargeInput(201, -1, "", true); }, false,
                  ReadStatus::Ok, 0},
        LargeCase{"bad_byte_on_line_1", [] { return LargeInput(201, 0, "\x80", false); }, false,
                  ReadStatus::InvalidBytes, 1},
        LargeCase{"bad_byte_on_line_3", [] { return LargeInput(201, 2, "\xFF", false); }, false,
                  ReadStatus::InvalidBytes, 3},
        LargeCase{"bad_trail_on_line_150", [] { return LargeInput(201, 149, "\x88\x30", false); },
                  false, ReadStatus::InvalidBytes, 150},
        LargeCase{"bad_byte_on_the_last_line",
                  [] { return LargeInput(201, 200, "\xA0\xFD", false); }, false,
                  ReadStatus::InvalidBytes, 201},
        LargeCase{"lead_before_cr",
                  [] { return LeadBeforeLineEnd(LargeInput(201, -1, "", false), 30); }, false,
                  ReadStatus::InvalidBytes, 30},
        LargeCase{"lead_at_the_end", [] { return LargeInput(201, -1, "", false) + "\x88"; }, false,
                  ReadStatus::InvalidBytes, 201},
        LargeCase{"too_many_lines", [] { return LargeInput(230, -1, "", false); }, false,
                  ReadStatus::TooManyLines, 0},
        LargeCase{"bad_byte_before_too_many_lines",
                  [] { return LargeInput(230, 49, "\xFF", false); }, false,
                  ReadStatus::InvalidBytes, 50},
        LargeCase{"read_failure", [] { return LargeInput(201, -1, "", false); }, true,
                  ReadStatus::ReadFailed, 0},
        LargeCase{"bad_byte_before_a_read_failure",
                  [] { return LargeInput(201, 120, "\xFF", false); }, true,
                  ReadStatus::InvalidBytes, 121},
        // Lines of 3 MiB are checked partly as they are read, partly aside.
        LargeCase{"long_lines", [] { return LargeInput(4, -1, "", false, 200000); }, false,
                  ReadStatus::Ok, 0},
        LargeCase{"long_lines_bad_near_the_start",
                  [] { return LargeInput(4, 2, "\xFF", false, 200000); }, false,
                  ReadStatus::InvalidBytes, 3},
        LargeCase{"long_lines_bad_near_the_end",
                  [] { return LargeInput(4, 1, "\xFF", true, 200000, -2); }, false,
                  ReadStatus::InvalidBytes, 2},
        LargeCase{"long_line_lead_before_cr",
                  [] { return LeadBeforeLineEnd(LargeInput(4, -1, "", true, 200000), 3); }, false,
                  ReadStatus::InvalidBytes, 3},
        LargeCase{"lead_waiting_for_its_trail_at_a_read_failure",
                  [] { return LargeInput(201, -1, "", false) + "\x88"; }, true,
                  ReadStatus::ReadFailed, 0}),
    [](const auto& p) { return std::string(p.param.what); });

struct SplitCase {
    const char* what;
    std::string line;
    Lines fields;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.what;
}

class Split : public testing::TestWithParam<SplitCase> {};

// Commas are the only thing this split knows; quotes and blanks pass through as content.
TEST_P(Split, CutsAtEveryComma) {
    EXPECT_EQ(SplitFields(GetParam().line), GetParam().fields);
}

// n commas give n + 1 fields, empty ones included, so "," gives two. The empty line is the
// exception and gives none. The full-width comma \xEF\xBC\x8C holds no byte 0x2C and therefore
// does not cut.
INSTANTIATE_TEST_SUITE_P(
    Fields, Split,
    testing::Values(SplitCase{"empty_line_no_fields", "", {}},
                    SplitCase{"one_field", "abc", {"abc"}},
                    SplitCase{"one_comma_two_empty", ",", {"", ""}},
                    SplitCase{"empty_middle", "a,,b", {"a", "", "b"}},
                    SplitCase{"trailing_comma", "a,", {"a", ""}},
                    SplitCase{"quotes_are_ordinary", "\"x,y\",z", {"\"x", "y\"", "z"}},
                    SplitCase{"blanks_kept", " a , b ", {" a ", " b "}},
                    SplitCase{"tabs_kept", "\ta\t,b", {"\ta\t", "b"}},
                    SplitCase{
                        "japanese", "\xE4\xBA\x9C,\xEF\xBD\xB1", {"\xE4\xBA\x9C", "\xEF\xBD\xB1"}},
                    SplitCase{"fullwidth_comma_is_no_separator",
                              "a\xEF\xBC\x8C"
                              "b",
                              {"a\xEF\xBC\x8C"
                               "b"}}),
    [](const auto& p) { return std::string(p.param.what); });

// `fields` has a meaning only when `closed` is true; the cases left open keep it empty.
struct QuotedCase {
    const char* what;
    std::string line;
    bool closed;  // every quoted value ends before the line does
    Lines fields;
};

void PrintTo(const QuotedCase& c, std::ostream* os) {
    *os << c.what;
}

class SplitQuotedLine : public testing::TestWithParam<QuotedCase> {};

// The return value tells whether the line is complete. For a line left open the test does not look
// at the fields, so their content is no promise to callers.
TEST_P(SplitQuotedLine, ReadsQuotesAsASpreadsheetWritesThem) {
    Lines fields;
    ASSERT_EQ(SplitQuoted(GetParam().line, fields), GetParam().closed);
    if (GetParam().closed) {
        EXPECT_EQ(fields, GetParam().fields);
    }
}

// A quote opens a value only as the first character of a field, so a"b and a blank before a quote
// keep their quotes. Within a value two quotes stand for one: in """" the outer ones open and
// close and the inner two give a single quote. In "a"" the pair is read as content, so nothing
// closes the value and the line is left open. Text after the closing quote is added to the value
// up to the next comma. The trail 0x5C of \x95\x5C is no escape character.
INSTANTIATE_TEST_SUITE_P(
    Fields, SplitQuotedLine,
    testing::Values(
        QuotedCase{"empty_line_no_fields", "", true, {}},
        QuotedCase{"no_quotes_as_without", "a,,b,", true, {"a", "", "b", ""}},
        QuotedCase{"comma_inside",
                   "\"Bonaire, Sint Eustatius and Saba\",BQ",
                   true,
                   {"Bonaire, Sint Eustatius and Saba", "BQ"}},
        QuotedCase{"doubled_quote_is_one", "\"say \"\"hi\"\"\",x", true, {"say \"hi\"", "x"}},
        QuotedCase{"empty_quoted", "\"\",\"\"", true, {"", ""}},
        QuotedCase{"only_quotes_inside", "\"\"\"\"", true, {"\""}},
        QuotedCase{"every_field_quoted", "\"a\",\"b,c\",\"d\"", true, {"a", "b,c", "d"}},
        QuotedCase{"quote_inside_unquoted_is_ordinary", "a\"b,c\"", true, {"a\"b", "c\""}},
        QuotedCase{"text_after_closing_quote_kept", "\"a\"b,c", true, {"ab", "c"}},
        QuotedCase{"blanks_around_kept", " \"a\" ,b", true, {" \"a\" ", "b"}},
        QuotedCase{"code_page_932_trails",
                   "\"\x95\x5C,\x83\x5C\",\x81\x40",
                   true,
                   {"\x95\x5C,\x83\x5C", "\x81\x40"}},
        QuotedCase{"left_open", "a,\"open, x", false, {}},
        QuotedCase{"left_open_after_doubled", "\"a\"\"", false, {}},
        QuotedCase{"lone_quote", "\"", false, {}}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace tavren
