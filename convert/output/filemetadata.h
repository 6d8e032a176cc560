// SPDX-License-Identifier: MIT
// What a replaced file hands on to the file that takes its place: its owner
// where the system allows (else at least its group), its permission bits, its
// POSIX ACL and its user and security extended attributes.
#pragma once

#include <sys/stat.h>

namespace tavren {

// Gives `to` what the file open as `from` (whose status is `old`) would keep
// through a rewrite in place. False with errno when the permission bits or an
// attribute cannot be set, so that access never widens unnoticed; an owner
// that cannot be kept is not a failure.
bool KeepMetadata(int from, const struct stat& old, int to);

}  // namespace tavren
