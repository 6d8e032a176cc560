// SPDX-License-Identifier: MIT
// Sending the output file's document through a named temporary file, as on a
// file system without unnamed ones, through the table of the output's system
// calls.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>

#include "convert/output/outputcalls.h"

namespace tavren::test {

namespace detail {

// The openat that the table held before WithoutUnnamedTemporary.
inline int (*g_openat_before)(int dir, const char* path, int flags, mode_t mode) = nullptr;

inline int OpenAtWithoutUnnamed(int dir, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) return errno = EOPNOTSUPP, -1;
    return g_openat_before(dir, path, flags, mode);
}

}  // namespace detail

// Makes every attempt at an unnamed temporary file (O_TMPFILE) fail with
// EOPNOTSUPP, as a file system without them does, and passes every other
// openat on to the call that the table holds now (the system's, or a test's
// own put in before). Undone by putting the system's calls back.
inline void WithoutUnnamedTemporary() {
    OutputCalls& calls = Calls();
    if (calls.openat == &detail::OpenAtWithoutUnnamed) return;
    detail::g_openat_before = calls.openat;
    calls.openat = &detail::OpenAtWithoutUnnamed;
}

}  // namespace tavren::test
