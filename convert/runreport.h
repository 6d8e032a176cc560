// SPDX-License-Identifier: MIT
// The report of one conversion run: what the run hands back to its caller.
#pragma once

#include <string>
#include <vector>

#include "convert/convertjob.h"

namespace tavren {

// What one run ended with: its outcome, its message (the first line, then the
// path, the line or the system's reason, one per line) and the warnings, one
// text each beginning with "注意: ".
struct RunReport {
    Outcome outcome = Outcome::Completed;
    std::string message;
    std::vector<std::string> warnings;
    // The message with the warnings after it, one per line, as a window shows it.
    std::string Text() const;
};

}  // namespace tavren
