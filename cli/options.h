// SPDX-License-Identifier: MIT
// The command line of tavren-convert: its options and operands read into the job
// of the run, or into the exit status of a command line that ends before any run.
#pragma once

#include <optional>
#include <vector>

#include "convert/convertjob.h"

namespace tavren::cli {

// The exit status of a command line that is not usable.
inline constexpr int kExitUsage = 2;

// The run that a usable command line asks for.
struct Request {
    ConvertJob job;      // OUTPUT already derived from INPUT when it was not given
    bool quiet = false;  // no message when the document was written
    // With --output-dir or --each: one job per INPUT, in their order, planned
    // and checked; `job` then holds the options alone.
    std::optional<std::vector<ConvertJob>> batch;
};

// What the command line comes to: the run to make, or, when the help, the version
// line or a usage error has been written instead, the status to exit with
// (0 after the help and the version line, kExitUsage after a usage error).
struct ParsedCommandLine {
    std::optional<Request> request;
    int status = 0;
};

// Reads the command line. The help and the version line go to standard output,
// usage errors to standard error, in the language of the user's locale.
ParsedCommandLine ParseCommandLine(int argc, char** argv);

}  // namespace tavren::cli
