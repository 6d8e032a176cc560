// SPDX-License-Identifier: MIT
// The system's reason for a failure, as the later lines of a message name it.
#pragma once

#include <string>

namespace tavren {

// The reasons that a user meets in Japanese; any other in the system's own
// (English) words.
std::string SystemReason(int err);

}  // namespace tavren
