// SPDX-License-Identifier: MIT
// The byte streams of a conversion run: where the input's bytes come from and
// where the document's bytes go.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavren {

// Where the input's bytes come from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes into `buf`: the number read, 0 at the end of the
    // input, or -1 on failure with the reason in errno.
    virtual std::ptrdiff_t Read(char* buf, std::size_t size) = 0;
    // The number of bytes expected, when known in advance; 0 otherwise.
    virtual std::size_t SizeHint() const { return 0; }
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
    std::size_t SizeHint() const override;

  private:
    int fd_;
};

// Where the document's bytes go.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes all `size` bytes; false on failure (the reason in errno).
    virtual bool Write(const char* data, std::size_t size) = 0;
};

// Collects the bytes in memory (for tests and the fuzzer).
class StringSink final : public ByteSink {
  public:
    bool Write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
};

// Takes every byte and keeps none (for a run that only looks).
class NullSink final : public ByteSink {
  public:
    bool Write(const char*, std::size_t) override { return true; }
};

}  // namespace tavren
