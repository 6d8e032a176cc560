// SPDX-License-Identifier: MIT
// The line store of one conversion run and the reading and splitting of CSV
// lines: Shift-JIS text, lines ended by CR LF or a CR alone, at most 201 lines,
// fields separated by every comma, no quoting and no trimming.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/bytestreams.h"
#include "convert/cp932/cp932.h"

namespace tavren {

inline constexpr int kMaxLines = 201;  // lines 0 to 200
// The most bytes that one input may hold: far beyond any file of 201 lines that
// people convert (the largest benchmark input is 64 MiB), and within what a
// desktop can hold in memory. Reading stops there, so that an input without an
// end (/dev/zero, a FIFO that is never closed) cannot take all memory.
inline constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;  // 1 GiB

// Memory for the input's bytes that grows without copying or moving them: an
// address range is set aside at first use and its pages are made usable as the
// buffer grows, so that a line viewed on another thread stays where it is while
// more of the input is read.
class ByteBuffer {
  public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // Makes room for at least `capacity` bytes at the same address; throws
    // std::bad_alloc when that much cannot be had.
    void Reserve(std::size_t capacity);
    // Sets the size (at most the capacity).
    void SetSize(std::size_t size) { size_ = size; }
    void Clear() { size_ = 0; }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // usable bytes from data_
    std::size_t range_ = 0;     // bytes of address space set aside from data_
};

// Hands the lines of an input from the thread that reads them to one that
// writes the document on the way, each line once it is read and checked.
class LineFeed {
  public:
    // The reader: lines 0 to `count` - 1 are in the store's slots, checked,
    // and stay as they are.
    void Publish(int count);
    // The reader: no more lines come; `whole` when the input was read to its
    // end and every line is good.
    void Finish(bool whole);
    // Waits until line `i` (from 0) is published, or reading ended without it.
    bool Wait(int i);
    // Waits until reading ended; true when it ended whole.
    bool WaitEnd();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
    bool finished_ = false;
    bool whole_ = false;
};

// How the input was read: its encoding and its line ends.
struct InputReading {
    bool utf8 = false;      // read as UTF-8 (the store holds it as code page 932, see
                            // convert/csv/inputencoding.h)
    bool bom = false;       // it began with a UTF-8 byte-order mark (not part of line 0)
    bool guessed = false;   // the encoding was read from the input, not given
    bool lf_lines = false;  // no CR anywhere: LF ended the lines
};

// The lines of one input without their line ends. Only slots 0 to
// linecount - 1 belong to the input that was read last; they view the bytes
// that the store holds, so a store is not copied. A line is held as checked
// code page 932 text, every character in the code that it is written with (see
// convert/cp932/cp932.h); cp932::Decode gives its Unicode text.
struct LineStore {
    std::array<std::string_view, kMaxLines> csvline;
    int linecount = 0;
    ByteBuffer bytes;
    // Set while the lines are being read on another thread: the document's
    // writer then takes line i once the feed has it, and does not look at
    // linecount until reading has ended.
    LineFeed* feed = nullptr;
    InputReading reading;
    // Line 0 with its names made XML names, when the run asks for that (see
    // convert/xml/xmlnames.h); csvline[0] then views it.
    std::string made_line0;
    // Each name so changed, before and after (UTF-8).
    std::vector<std::pair<std::string, std::string>> made_names;

    // What the reader's check noted when asked (see Noting): slot i of notes
    // for line i, and the characters that cp932::StrictlyChanged names, those
    // of line 0 and those of the later lines apart, each in the order met.
    bool noted_values = false;
    bool noted_strict = false;
    std::array<cp932::LineNotes, kMaxLines> notes;
    cp932::CodeList strict_line0;
    cp932::CodeList strict_rest;

    LineStore() = default;
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;
};

// Fills a store with lines that are already code page 932 text, as a reader
// would (for callers that have the lines at hand, and for tests).
void StoreLines(LineStore& store, const std::vector<std::string>& lines);

enum class ReadStatus {
    Ok,
    TooManyLines,  // a 202nd line begins; reading stopped there
    InvalidBytes,  // bytes that are not code page 932
    ReadFailed,    // the source reported a failure
    TooLarge,      // more than the most bytes allowed; reading stopped there
    Utf16,         // a UTF-16 byte-order mark begins the input; nothing was read
};

// What ends a line.
enum class LineEnds {
    CrOrCrLf,  // CR LF or a CR alone; an LF alone stays inside its line
    Lf,        // LF (for inputs that hold no CR at all)
};

struct ReadResult {
    ReadStatus status = ReadStatus::Ok;
    int line = 0;   // InvalidBytes: the line that holds them, counted from 1
    int error = 0;  // ReadFailed: the errno value
};

// What ReadCsvLines notes of each line, for the warnings, as it checks it.
enum class Noting {
    None,
    Values,                // the values and double quotes
    ValuesAndStrictChars,  // and the characters that strict Shift_JIS readers refuse or change
};

// Reads the whole input into the store from slot 0 and sets linecount. Stops as
// soon as a 202nd line begins, without reading the rest of the input. With the
// store's feed set, publishes each line (with its notes) as soon as it is read
// and checked. Lines end as `ends` says. Stops, too, as soon as the input
// holds more than `most` bytes (or says beforehand that it will), having read
// at most one byte more.
ReadResult ReadCsvLines(ByteSource& input, LineStore& store, Noting noting = Noting::None,
                        LineEnds ends = LineEnds::CrOrCrLf, std::size_t most = kMaxInputBytes);

// Walks the fields of one line without copying them: no field for an empty
// line, otherwise one more field than the line has commas.
class FieldCursor {
  public:
    explicit FieldCursor(std::string_view line) : rest_(line), done_(line.empty()) {}
    // The next field, or false when none is left.
    bool Next(std::string_view& field);

  private:
    std::string_view rest_;
    bool done_;
};

// The fields of one line, in order.
std::vector<std::string> SplitFields(std::string_view line);

// The fields of one line read as a spreadsheet writes it (RFC 4180 within a
// line): a field that begins with a double quote runs to the next quote that is
// not doubled and may hold commas; "" in it stands for one quote, and the
// enclosing quotes are not part of the value; anything after the closing quote
// up to the next comma is kept as it stands. A quote inside a field that does
// not begin with one is an ordinary character. No field for an empty line.
// False (and `fields` incomplete) when the line ends inside a quoted field.
bool SplitQuoted(std::string_view line, std::vector<std::string>& fields);

// Walks the fields of one line read as SplitQuoted reads it, one at a time, so
// that a line of many fields needs no more memory than its longest.
class QuotedCursor {
  public:
    explicit QuotedCursor(std::string_view line) : line_(line), done_(line.empty()) {}
    // The next field, or false when none is left or the line ended inside a
    // quoted field (then closed() is false and `field` holds what it had).
    bool Next(std::string& field);
    bool closed() const { return closed_; }

  private:
    std::string_view line_;
    std::size_t i_ = 0;
    bool done_;
    bool closed_ = true;
};

}  // namespace tavren
