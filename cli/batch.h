// SPDX-License-Identifier: MIT
// The batch of tavren-convert (--output-dir, --each): every planned job run,
// one line per file and a summary line written, and the exit status given.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "convert/batch.h"
#include "convert/convertjob.h"

namespace tavren::cli {

// Tells on `err` that a line could not be written to standard output, and
// the system's reason `error`: a single run's message or a batch's line.
void TellStdoutUnwritable(std::ostream& err, int error);

// The summary line of a batch.
std::string SummaryLine(std::size_t converted, std::size_t failed);

// Where a batch writes. `progress` is standard error when it is a terminal:
// a batch that takes longer than about a second tells there how many files
// are done, on one line that the next line written replaces.
struct BatchStreams {
    std::ostream& out;
    std::ostream& err;
    bool progress = false;
    bool outTerminal = false;  // standard output is a terminal too
};

// Runs the jobs, writes a line per file (standard output for a written
// document, unless `quiet` and it has no warnings; standard error for a
// failure) and the summary
// line (on standard output when every file was written, unless `quiet`; on
// standard error otherwise), and gives the exit status: 0 when every
// document was written, 1 when any run failed or a line could not be written.
int RunBatch(std::vector<ConvertJob> jobs, bool quiet, const BatchStreams& streams);

}  // namespace tavren::cli
