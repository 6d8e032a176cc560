// SPDX-License-Identifier: MIT
#include "convert/bytestreams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavren {

std::ptrdiff_t MemorySource::Read(char* buf, std::size_t size) {
    std::size_t n = std::min(size, bytes_.size());
    // With 10 bytes held, a limit of 4 and `size` 8, successive calls return 4, 4, 2, then 0.
    if (max_read_ != 0) n = std::min(n, max_read_);
    if (n > 0) std::memcpy(buf, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t FdSource::Read(char* buf, std::size_t size) {
    while (true) {
        const ssize_t n = ::read(fd_, buf, size);
        // A signal that interrupts the read before any byte arrives is no input failure, so the
        // read is repeated.
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

std::size_t FdSource::SizeHint() const {
    struct stat st {};
    // Only a regular file's size foretells its bytes; a failed fstat just means unknown.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
    return static_cast<std::size_t>(st.st_size);
}

}  // namespace tavren
