// SPDX-License-Identifier: MIT
// The line store of one conversion run and the reading and splitting of CSV
// lines: Shift-JIS text, lines ended by CR LF or a CR alone, at most 201 lines,
// fields separated by every comma, no quoting and no trimming.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/bytestreams.h"
#include "convert/cp932.h"

namespace tavren {

inline constexpr int kMaxLines = 201;  // lines 0 to 200

// Memory for the input's bytes that grows without copying them (large sizes
// are mapped, and grown by remapping).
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
    // Makes room for at least `capacity` bytes; throws std::bad_alloc.
    void Reserve(std::size_t capacity);
    // Sets the size (at most the capacity).
    void SetSize(std::size_t size) { size_ = size; }
    void Clear() { size_ = 0; }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The lines of one input without their line ends. Only slots 0 to
// linecount - 1 belong to the input that was read last; they view the bytes
// that the store holds, so a store is not copied. A line is held as checked
// code page 932 text, every character in the code that it is written with (see
// convert/cp932.h); cp932::Decode gives its Unicode text.
struct LineStore {
    std::array<std::string_view, kMaxLines> csvline;
    int linecount = 0;
    ByteBuffer bytes;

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
// soon as a 202nd line begins, without reading the rest of the input.
ReadResult ReadCsvLines(ByteSource& input, LineStore& store, Noting noting = Noting::None);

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

}  // namespace tavren
