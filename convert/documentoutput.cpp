// SPDX-License-Identifier: MIT
#include "convert/documentoutput.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "convert/cp932.h"

namespace tavren {

namespace {

// Passes the bytes on unchanged and shows them to the look-out.
class ScanningSink final : public ByteSink {
  public:
    ScanningSink(ByteSink& next, Findings& findings) : next_(next), scanner_(findings) {}
    bool Write(const char* data, std::size_t size) override {
        // The scanner sees the bytes before the sink does, so characters of a piece whose write
        // fails are already in the findings.
        scanner_.Feed(data, size);
        return next_.Write(data, size);
    }

  private:
    ByteSink& next_;
    strict_sjis::Scanner scanner_;
};

// Turns the code page 932 bytes into UTF-8 on their way.
class Utf8Sink final : public ByteSink {
  public:
    explicit Utf8Sink(ByteSink& next) : next_(next) {}
    bool Write(const char* data, std::size_t size) override {
        utf8_.clear();
        if (!decoder_.Feed(std::string_view(data, size), utf8_)) {
            // The writer gives only valid code page 932.
            errno = EILSEQ;
            return false;
        }
        return next_.Write(utf8_.data(), utf8_.size());
    }

  private:
    ByteSink& next_;
    cp932::Decoder decoder_;
    std::string utf8_;
};

}  // namespace

WriteStatus WriteDocument(ByteSink& output, const ConvertJob& job, const LineStore& store,
                          Findings* findings) {
    ByteSink* sink = &output;
    // The wrappers live in this frame because sink points into them until WriteXmlDocument
    // returns. The two conditions exclude each other, so at most one wrapper is built; Shift_JIS
    // without findings goes straight to output.
    std::optional<Utf8Sink> utf8;
    std::optional<ScanningSink> scanning;
    if (job.encoding == DocumentEncoding::Utf8) sink = &utf8.emplace(*sink);
    if (findings != nullptr && job.encoding == DocumentEncoding::ShiftJis) {
        sink = &scanning.emplace(*sink, *findings);
    }
    return WriteXmlDocument(*sink, job, store, findings);
}

// Loops because write may take fewer bytes than asked: with 10 left and 4 taken, the next call
// starts 4 bytes on with 6 left. err is set only on failure, and an empty string succeeds without
// a call.
bool WriteAll(int fd, const std::string& bytes, int& err) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // The signal came before any byte was written, so the same range is tried again.
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tavren
