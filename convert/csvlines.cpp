#include "convert/csvlines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "convert/cp932.h"

namespace tavren {

std::ptrdiff_t MemorySource::Read(char* buf, std::size_t size) {
    std::size_t n = std::min(size, bytes_.size());
    if (max_read_ != 0) n = std::min(n, max_read_);
    std::memcpy(buf, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t FdSource::Read(char* buf, std::size_t size) {
    while (true) {
        const ssize_t n = ::read(fd_, buf, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

ReadResult ReadCsvLines(ByteSource& input, LineStore& store) {
    constexpr std::size_t kChunk = 256 * 1024;
    const auto buf = std::make_unique<char[]>(kChunk);

    ReadResult result;
    store.linecount = 0;
    cp932::Decoder decoder;
    std::string* line = nullptr;  // the slot being filled, null between lines
    bool after_cr = false;        // the last byte ended a line with CR

    auto invalid = [&]() {
        result.status = ReadStatus::InvalidBytes;
        result.line = store.linecount;
        return result;
    };

    while (true) {
        const std::ptrdiff_t got = input.Read(buf.get(), kChunk);
        if (got < 0) {
            result.status = ReadStatus::ReadFailed;
            result.error = errno;
            return result;
        }
        if (got == 0) break;
        std::string_view rest(buf.get(), static_cast<std::size_t>(got));
        while (!rest.empty()) {
            if (after_cr) {
                after_cr = false;
                if (rest.front() == '\n') {
                    rest.remove_prefix(1);  // the LF of CR LF
                    continue;
                }
            }
            if (line == nullptr) {
                // A byte after a line end (or the first byte) begins a line.
                if (store.linecount == kMaxLines) {
                    result.status = ReadStatus::TooManyLines;
                    return result;
                }
                line = &store.csvline[static_cast<std::size_t>(store.linecount)];
                line->clear();
                ++store.linecount;
                decoder.Reset();
            }
            // A CR is never part of a two-byte code, so it can be found in the
            // raw bytes.
            const std::size_t cr = rest.find('\r');
            const std::string_view piece = rest.substr(0, cr);
            if (!decoder.Feed(piece, *line)) return invalid();
            if (cr == std::string_view::npos) {
                rest = {};
            } else {
                if (!decoder.Finished()) return invalid();
                line = nullptr;
                after_cr = true;
                rest.remove_prefix(cr + 1);
            }
        }
    }
    if (line != nullptr && !decoder.Finished()) return invalid();
    return result;
}

bool FieldCursor::Next(std::string_view& field) {
    if (done_) return false;
    const std::size_t comma = rest_.find(',');
    if (comma == std::string_view::npos) {
        field = rest_;
        rest_ = {};
        done_ = true;
    } else {
        field = rest_.substr(0, comma);
        rest_.remove_prefix(comma + 1);
    }
    return true;
}

std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    FieldCursor cursor(line);
    std::string_view field;
    while (cursor.Next(field)) fields.emplace_back(field);
    return fields;
}

}  // namespace tavren
