// SPDX-License-Identifier: MIT
// The buffered writer of the XML document: code page 932 bytes collected in a
// buffer that goes to the sink whenever it fills up, and the escaping of the
// five characters that XML text cannot hold as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "convert/cp932.h"
#include "convert/xmldocument.h"

namespace tavren::detail {

// The entity of each byte that escaping replaces, or null; entities padded to
// eight bytes so that one fixed-size copy writes any of them.
struct EscapeTable {
    const char* entity[256] = {};
    std::uint8_t length[256] = {};
    char padded[256][8] = {};
    constexpr EscapeTable() {
        Set('&', "&amp;");
        Set('<', "&lt;");
        Set('>', "&gt;");
        Set('\'', "&apos;");
        Set('"', "&quot;");
    }
    constexpr void Set(unsigned char c, const char* e) {
        entity[c] = e;
        std::uint8_t n = 0;
        while (e[n] != '\0') {
            padded[c][n] = e[n];
            ++n;
        }
        length[c] = n;
    }
};
inline constexpr EscapeTable kEscape;

// Writes the document into a buffer that goes to the sink when it fills up.
class DocumentWriter {
  public:
    explicit DocumentWriter(ByteSink& sink)
        : sink_(sink),
          buf_(std::make_unique<char[]>(kSize + kSlack)),
          tables_(cp932::GetTables()) {}

    // UTF-8 text (the job's names, fixed texts), encoded into code page 932.
    bool Text(std::string_view utf8);

    // Bytes as they are; a long run goes to the sink in buffer-sized pieces.
    bool Raw(const char* data, std::size_t n) {
        if (failed_) return false;
        if (Room() >= n) {
            std::memcpy(buf_.get() + used_, data, n);
            used_ += n;
            return true;
        }
        return RawPieces(data, n);
    }
    bool Raw(std::string_view s) { return Raw(s.data(), s.size()); }

    // Room for `n` bytes (at most the buffer's size) written straight into the
    // buffer, then handed back with Commit; null when the sink failed.
    char* Reserve(std::size_t n) {
        if (failed_ || (Room() < n && !Flush())) return nullptr;
        return buf_.get() + used_;
    }
    void Commit(char* end) { used_ = static_cast<std::size_t>(end - buf_.get()); }
    static constexpr std::size_t kMostReserved = 64 * 1024;
    bool EndLine() { return Raw("\r\n", 2); }

    // Copies stored code page 932 text from `p` with the five replaced, up to
    // `end` or (with `comma`) the first comma; returns where it stopped, or null
    // when the sink failed.
    const char* Escaped(const char* p, const char* end, bool comma);
    bool Escaped(std::string_view s) {
        return Escaped(s.data(), s.data() + s.size(), false) != nullptr;
    }

    bool Flush();
    bool failed() const { return failed_; }
    WriteStatus status() const { return status_; }

  private:
    static constexpr std::size_t kSize = 256 * 1024;
    // An escaped block of sixteen bytes may end 6 * 16 bytes past the nominal
    // end, and its fixed-size copies reach 16 bytes further.
    static constexpr std::size_t kSlack = 128;

    // Free bytes before the buffer's nominal end; an escaped copy may end a
    // little past it, in the slack.
    std::size_t Room() const { return used_ < kSize ? kSize - used_ : 0; }
    bool RawPieces(const char* data, std::size_t n);

    bool Fail(WriteStatus s) {
        failed_ = true;
        status_ = s;
        return false;
    }

    ByteSink& sink_;
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;
    bool failed_ = false;
    WriteStatus status_ = WriteStatus::Ok;
    const cp932::Tables& tables_;
};

}  // namespace tavren::detail
