// SPDX-License-Identifier: MIT
// tavren-convert: the conversion run of the Tavren window, for scripts and batch work.
// Parses the command line, builds the job, runs it and turns the outcome into an exit
// status: 0 when the document was written, 1 when the run failed, 2 for usage errors.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <utility>

#include "cli/batch.h"
#include "cli/options.h"
#include "convert/convertzuxml.h"
#include "convert/output/outputfile.h"

namespace {

constexpr int kExitFailed = 1;

void PrepareSignals() {
    // A file size limit or a reader that has gone makes the write fail with
    // EFBIG or EPIPE, reported like any failed write, instead of killing the run.
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    // SIGTERM, SIGINT and SIGHUP leave no named temporary file behind.
    tavren::RemoveTemporaryOnEndSignals();
}

// Runs the job and turns its outcome into the exit status. The run's message
// goes to standard output when the document was written and to standard error
// when it was not; the warnings go to standard error, one line each. With the
// document on standard output, the messages all go to standard error.
int Run(const tavren::ConvertJob& job, bool quiet) {
    std::ostream& report = job.xmlpass == "-" ? std::cerr : std::cout;
    const tavren::RunReport run = tavren::RunConversion(job);
    int status = kExitFailed;
    if (run.outcome == tavren::Outcome::Completed) {
        status = 0;
        const std::string first = run.message.substr(0, run.message.find('\n'));
        if (!quiet && !(report << first << '\n' << std::flush)) {
            // The document is written; the report is not.
            const int err = errno;
            status = kExitFailed;
            tavren::cli::TellStdoutUnwritable(std::cerr, err);
        }
    } else {
        std::cerr << run.message << '\n';
    }
    for (const std::string& warning : run.warnings) std::cerr << warning << '\n';
    std::cerr << std::flush;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareSignals();
    tavren::cli::ParsedCommandLine parsed = tavren::cli::ParseCommandLine(argc, argv);
    if (!parsed.request) return parsed.status;
    if (parsed.request->batch) {
        return tavren::cli::RunBatch(std::move(*parsed.request->batch), parsed.request->quiet,
                                     {std::cout, std::cerr, ::isatty(2) == 1, ::isatty(1) == 1});
    }
    return Run(parsed.request->job, parsed.request->quiet);
}
