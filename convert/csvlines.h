// The line store of one conversion run and the reading and splitting of CSV
// lines: Shift-JIS text, lines ended by CR LF or a CR alone, at most 201 lines,
// fields separated by every comma, no quoting and no trimming.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavren {

inline constexpr int kMaxLines = 201;  // lines 0 to 200

// The lines of one input, decoded to UTF-8 and without their line ends. Only
// slots 0 to linecount - 1 belong to the input that was read last.
struct LineStore {
    std::array<std::string, kMaxLines> csvline;
    int linecount = 0;
};

// Where the input's bytes come from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes into `buf`: the number read, 0 at the end of the
    // input, or -1 on failure with the reason in errno.
    virtual std::ptrdiff_t Read(char* buf, std::size_t size) = 0;
};

// Bytes held in memory (for tests and the fuzzer).
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string_view bytes, std::size_t max_read = 0)
        : bytes_(bytes), max_read_(max_read) {}
    std::ptrdiff_t Read(char* buf, std::size_t size) override;

  private:
    std::string_view bytes_;
    std::size_t max_read_;  // upper limit of one read; 0 for none
};

// An open file descriptor; it is not closed here.
class FdSource final : public ByteSource {
  public:
    explicit FdSource(int fd) : fd_(fd) {}
    std::ptrdiff_t Read(char* buf, std::size_t size) override;

  private:
    int fd_;
};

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

// Reads the whole input into the store from slot 0 and sets linecount. Stops as
// soon as a 202nd line begins, without reading the rest of the input.
ReadResult ReadCsvLines(ByteSource& input, LineStore& store);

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

}  // namespace tavren
