// SPDX-License-Identifier: MIT
// The system calls that create, write, flush and put in place the output file,
// gathered in one table that the output file calls through. The program never
// changes it; a test puts its own function in one entry to make that call fail
// (or do more) on demand, and puts the system's back afterwards.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tavren {

struct OutputCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*openat)(int dir, const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
    int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
};

// The system's own calls.
OutputCalls SystemOutputCalls();

// The table in use, the system's own unless a test changed it.
OutputCalls& Calls();

// Writes all `size` bytes at `data` to the descriptor through `write`, again
// after an interruption or a short write; false with the reason in errno.
[[nodiscard]] bool WriteAll(int fd, const char* data, std::size_t size,
                            decltype(OutputCalls::write) write);

}  // namespace tavren
