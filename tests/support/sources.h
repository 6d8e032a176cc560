// SPDX-License-Identifier: MIT
// Byte sources for tests of reading: bytes in memory given in reads of a
// chosen size, with a chosen size hint, and a failure at the end if asked.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "convert/bytestreams.h"

namespace tavren::test {

class HintedSource final : public ByteSource {
  public:
    HintedSource(std::string_view bytes, std::size_t hint, bool fail_at_end,
                 std::size_t max_read = 256 * 1024)
        : source_(bytes, max_read), hint_(hint), fail_at_end_(fail_at_end) {}
    std::ptrdiff_t Read(char* buf, std::size_t size) override {
        const std::ptrdiff_t n = source_.Read(buf, size);
        if (n == 0 && fail_at_end_) {
            errno = EIO;
            return -1;
        }
        return n;
    }
    std::size_t SizeHint() const override { return hint_; }

  private:
    MemorySource source_;
    std::size_t hint_;
    bool fail_at_end_;
};

}  // namespace tavren::test
