// SPDX-License-Identifier: MIT
// The paths and names that the output file works with: where the kernel says
// an open file is, where a new file would be created, and the hidden names of
// temporary files beside the target.
#pragma once

#include <cstddef>
#include <string>

namespace tavren::output_detail {

inline constexpr std::size_t kNameMax = 255;  // the longest name that any Linux file system takes

// The path of an open descriptor in /proc, through which the kernel reaches the
// very file (or folder) that it opened.
std::string ProcPath(int fd);

// Where the kernel says an open descriptor's file is (`link` is its ProcPath).
// The buffer grows until the answer fits, so no length is assumed.
bool ReadLink(const std::string& link, std::string& out);

// Splits a path into its folder ("." when it names none) and its last part.
void SplitPath(const std::string& path, std::string& dir, std::string& name);

// Where a new file named by `path` would be created: `path` itself, or, when
// `path` is a symbolic link that points nowhere, the name that its links end
// in, followed as the kernel follows them. 0, or the errno value of the
// failure; EAGAIN when a file appeared there meanwhile.
int NewFileTarget(std::string path, std::string& where);

// A hidden name beside `name` in the folder `dir` for the document before it
// takes the target's place: ".name.XXXXXX", or ".tavren.XXXXXX" where that
// would be too long for the folder.
std::string HiddenName(int dir, const std::string& name);

}  // namespace tavren::output_detail
