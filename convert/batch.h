// SPDX-License-Identifier: MIT
// Many conversions in one run: the output of each input planned before any file
// is touched, and the runs made a bounded number at a time on threads of their
// own, their reports handed back in the order of the inputs.
//
// Each file is converted by ConvertZuXML exactly as a run of its own; one
// file's failure never stops or changes another's. Every thread of a batch is
// a WorkThread, owned and joined by BatchRunner.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "convert/convertjob.h"
#include "convert/runthreads.h"

namespace tavren {

// Why a batch cannot be run as asked; nothing has been written then.
enum class BatchRefusal {
    None,
    NoPartnerPath,  // an input's name holds no ".csv" to replace by ".xml"
    SameOutput,     // two inputs would write the same output
    InputIsOutput,  // an input is the file that another input's document replaces
};

struct BatchPlan {
    std::vector<ConvertJob> jobs;  // one per input, in the order of the inputs
    BatchRefusal refusal = BatchRefusal::None;
    // The inputs concerned by the refusal (indices into the inputs): `first`
    // alone for NoPartnerPath; for the others, the later input is `second`.
    std::size_t first = 0;
    std::size_t second = 0;
};

// Plans one job per input from `options` (every option but the paths). With
// `folder` empty each output is the input's partner path beside it; otherwise
// it is `folder` joined with the partner path of the input's file name. Two
// outputs count as the same when their folders resolve to one and their names
// differ only in the case of ASCII letters (a folder on a stick or a share
// may not tell them apart), or when both name one existing file.
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const ConvertJob& options,
                    const std::string& folder);

// What one file of a batch came to: the report of its run, as shown.
struct BatchResult {
    std::string text;
    Outcome outcome = Outcome::Completed;
};

// The line that tells of one file of a batch: its input path and a colon, then
// the lines of its run's report one after another, without the one that names
// the input path again.
std::string BatchFileLine(const std::string& input, const std::string& report);

// Converts one file of a batch: ConvertZuXML, or what the caller runs instead.
// Called on the batch's threads, several at once.
using BatchConvert = std::function<void(ConvertJob, const ShowMessage&)>;

// How many runs a batch makes at once on this machine: the CPUs that the
// process may use, at most kMaxBatchWorkers, at most one per file.
inline constexpr unsigned kMaxBatchWorkers = 8;
unsigned BatchWorkers(std::size_t files);

// Runs the jobs of a batch on worker threads, `workers` at a time (0: as
// BatchWorkers says). A worker takes the next file only while fewer than a few
// reports per worker wait to be taken, and runs it only while the inputs in
// hand come to less than 128 MiB (or it is alone), so that neither the
// inputs nor the reports held grow with the batch.
class BatchRunner {
  public:
    // `ready`, when set, is called on a worker thread each time a report is
    // finished; it must only wake whoever calls Next.
    explicit BatchRunner(std::vector<ConvertJob> jobs, unsigned workers = 0,
                         std::function<void()> ready = {}, BatchConvert convert = {});
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;
    // Stops and joins every worker; the file in hand is finished first.
    ~BatchRunner();

    std::size_t size() const { return jobs_.size(); }
    // The reports taken so far (the index of the next one).
    std::size_t taken() const { return next_; }

    // The next report in the order of the inputs, waiting for it at most
    // `wait`; none when it is not ready by then, or when no further file will
    // be run (all taken, or stopped and the files in hand taken).
    std::optional<BatchResult> Next(std::chrono::milliseconds wait);
    // Whether every report that will come has been taken.
    bool Finished();
    // No file is started after this; the files in hand are finished.
    void Stop();
    // Whether Stop was called.
    bool Stopped();

  private:
    void Work();

    std::vector<ConvertJob> jobs_;
    std::vector<std::optional<BatchResult>> results_;
    std::function<void()> onReady_;
    BatchConvert convert_;
    std::mutex mutex_;
    std::condition_variable room_;       // a worker may start a file, or stop
    std::condition_variable ready_;      // the next report is there, or no more will come
    std::size_t started_ = 0;            // files handed to a worker
    std::size_t next_ = 0;               // the next report to be taken
    std::size_t ahead_ = 0;              // files that may be started beyond next_
    std::condition_variable bytesRoom_;  // the runs in hand hold fewer bytes
    std::uint64_t bytesInHand_ = 0;      // of input, by the runs in hand
    bool stop_ = false;
    std::vector<std::unique_ptr<WorkThread>> workers_;
};

}  // namespace tavren
