// SPDX-License-Identifier: MIT
// Loaded into tavren-convert (LD_PRELOAD) by the tests that need the named
// temporary file: an unnamed one (O_TMPFILE) is refused with EOPNOTSUPP, as a
// file system without them refuses it, and every other openat goes to the
// kernel as it would. With TAVREN_TEST_REFUSED_MARK set, the first refusal
// creates the file it names, so that a test sees the refusal happen.
#undef _FORTIFY_SOURCE  // this file defines openat itself
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

void MarkRefused() {
    const char* mark = std::getenv("TAVREN_TEST_REFUSED_MARK");
    if (mark == nullptr || *mark == '\0') return;
    const long fd = ::syscall(SYS_openat, AT_FDCWD, mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::syscall(SYS_close, fd);
}

int OpenAt(int dir, const char* path, int flags, va_list modes) {
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    const auto mode = (flags & O_CREAT) != 0 || unnamed ? va_arg(modes, unsigned) : 0u;
    if (unnamed) {
        MarkRefused();
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_openat, dir, path, flags, mode));
}

}  // namespace

extern "C" int openat(int dir, const char* path, int flags, ...) {
    va_list modes;
    va_start(modes, flags);
    const int fd = OpenAt(dir, path, flags, modes);
    va_end(modes);
    return fd;
}

// The same function under the name that large-file builds call.
extern "C" int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));
