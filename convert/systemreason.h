// SPDX-License-Identifier: MIT
// The system's reason for a failure, as the later lines of a message name it,
// and the reason that an exception gives.
#pragma once

#include <exception>
#include <string>

namespace tavren {

// The reasons that a user meets in Japanese; any other in the system's own
// (English) words.
std::string SystemReason(int err);

// What an exception that ended a stage says: running out of memory for
// std::bad_alloc, the exception's own text for any other.
std::string ExceptionReason(const std::exception_ptr& error);

}  // namespace tavren
