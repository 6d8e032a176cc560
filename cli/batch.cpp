// SPDX-License-Identifier: MIT
#include "cli/batch.h"

#include <cerrno>
#include <chrono>
#include <ostream>
#include <utility>

#include "convert/systemreason.h"

namespace tavren::cli {

namespace {

// How long a batch runs before its progress is shown, and how often the
// progress line is brought up to date.
constexpr auto kProgressAfter = std::chrono::seconds(1);
// RunBatch also hands this to BatchRunner::Next, so changing it alters both the redraw rate and
// that call.
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

// Replaces the progress line on a terminal.
class Progress {
  public:
    Progress(std::ostream& err, bool shown, std::size_t files)
        : err_(err), wanted_(shown), files_(files), start_(Clock::now()) {}

    void Update(std::size_t done) {
        if (!wanted_) return;
        const auto now = Clock::now();
        if (now - start_ < kProgressAfter || now - last_ < kProgressEvery) return;
        last_ = now;
        showing_ = true;
        err_ << "\r変換中 " << done << '/' << files_ << "\x1b[K" << std::flush;
    }

    // Takes the progress line away before another line is written.
    void Clear() {
        // Without a progress line on show nothing is written, so callers need not check first, and
        // no escape codes reach standard error when progress was not wanted.
        if (!showing_) return;
        showing_ = false;
        err_ << "\r\x1b[K" << std::flush;
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::ostream& err_;
    bool wanted_;
    bool showing_ = false;
    std::size_t files_;
    Clock::time_point start_;
    Clock::time_point last_{};
};

}  // namespace

void TellStdoutUnwritable(std::ostream& err, int error) {
    err << "標準出力に書き込めません。\n" << SystemReason(error) << '\n';
}

std::string SummaryLine(std::size_t converted, std::size_t failed) {
    return "変換 " + std::to_string(converted) + " 件、失敗 " + std::to_string(failed) + " 件";
}

int RunBatch(std::vector<ConvertJob> jobs, bool quiet, const BatchStreams& streams) {
    std::vector<std::string> inputs;
    inputs.reserve(jobs.size());
    // The names are copied out before the jobs are moved into the runner, because the lines
    // written for each file still need them afterwards.
    for (const ConvertJob& job : jobs) inputs.push_back(job.csvpass);

    BatchRunner runner(std::move(jobs));
    Progress progress(streams.err, streams.progress, runner.size());
    std::size_t converted = 0;
    std::size_t failed = 0;
    int stdoutError = 0;
    while (!runner.Finished()) {
        std::optional<BatchResult> result = runner.Next(kProgressEvery);
        if (result) {
            // taken() already counts the result just received, so the third result belongs to
            // inputs[2].
            const std::string& input = inputs[runner.taken() - 1];
            if (result->outcome == Outcome::Completed) {
                ++converted;
                // Quiet, a written document's line is left out unless it warns.
                const bool warns = result->text.find('\n') != std::string::npos;
                // After the first failed write no more lines go to standard output, but the
                // remaining jobs still run and failures are still told on standard error.
                const bool shown = (!quiet || warns) && stdoutError == 0;
                if (shown && streams.outTerminal) progress.Clear();
                if (shown && !(streams.out << BatchFileLine(input, result->text) << '\n'
                                           << std::flush)) {
                    // Zero in stdoutError means that no write has failed, so a failure that leaves
                    // errno at 0 is kept as EIO. Otherwise the batch could still end with status
                    // 0.
                    stdoutError = errno != 0 ? errno : EIO;
                }
            } else {
                ++failed;
                progress.Clear();
                streams.err << BatchFileLine(input, result->text) << '\n' << std::flush;
            }
        }
        progress.Update(runner.taken());
    }
    progress.Clear();
    // A lost line does not make its document a failed one: with three documents written and
    // standard output broken, the summary counts 3 converted and 0 failed, yet goes to standard
    // error with status 1.
    const bool allWritten = failed == 0 && stdoutError == 0;
    if (stdoutError != 0) {
        TellStdoutUnwritable(streams.err, stdoutError);
    }
    if (!allWritten) {
        streams.err << SummaryLine(converted, failed) << '\n' << std::flush;
    } else if (!quiet) {
        // The flush is part of the condition, so that an error held back by buffering shows up
        // while the exit status can still change.
        if (!(streams.out << SummaryLine(converted, failed) << '\n' << std::flush)) {
            TellStdoutUnwritable(streams.err, errno);
            streams.err << std::flush;
            return 1;
        }
    }
    return allWritten ? 0 : 1;
}

}  // namespace tavren::cli
