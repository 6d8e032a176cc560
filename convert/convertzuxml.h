// SPDX-License-Identifier: MIT
// One conversion run: tests the job, reads the CSV input, writes the XML document
// and reports the outcome through an operation that the caller supplies.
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

// Runs the whole conversion synchronously: tests the job, reads and checks the
// input, writes the document, decides and puts it in place.
[[nodiscard]] RunReport RunConversion(const ConvertJob& job);

// Runs the conversion and shows its report: calls `show` exactly once.
void ConvertZuXML(ConvertJob job, const ShowMessage& show);

}  // namespace tavren
