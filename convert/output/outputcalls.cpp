// SPDX-License-Identifier: MIT
#include "convert/output/outputcalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tavren {

namespace {

// Fills the table of system calls, keeps the one instance shared by its callers, and writes
// buffers out in full. The two opening calls are wrapped because the system's are variadic and do
// not fit the table's fixed signatures.
int Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int OpenAt(int dir, const char* path, int flags, mode_t mode) {
    return ::openat(dir, path, flags, mode);
}

}  // namespace

OutputCalls SystemOutputCalls() {
    return {Open,     OpenAt,     ::write,  ::fsync,  ::close,
            ::linkat, ::renameat, ::fchmod, ::fchown, ::fsetxattr};
}

OutputCalls& Calls() {
    static OutputCalls calls = SystemOutputCalls();
    return calls;
}

bool WriteAll(int fd, const char* data, std::size_t size, decltype(OutputCalls::write) write) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // If 3 of 10 bytes were taken, the next round writes 7 from data + 3.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tavren
