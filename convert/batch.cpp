// SPDX-License-Identifier: MIT
#include "convert/batch.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "convert/convertzuxml.h"
#include "convert/output/outputpaths.h"
#include "convert/partnerpath.h"
#include "convert/runthreads.h"
#include "convert/systemreason.h"

namespace tavren {

namespace {

std::string FoldAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The folder as the kernel resolves it (links and "..", "." followed), or as
// written when it cannot be resolved.
std::string ResolvedFolder(const std::string& folder) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr),
                                                     &std::free);
    return real ? std::string(real.get()) : folder;
}

// What two outputs are compared by: the resolved folder and the name with its
// case folded. Each folder is resolved once (`resolved`), as most outputs of a
// batch share one.
std::string OutputKey(const std::string& path, std::map<std::string, std::string>& resolved) {
    std::string folder;
    std::string name;
    output_detail::SplitPath(path, folder, name);
    auto known = resolved.find(folder);
    if (known == resolved.end()) known = resolved.emplace(folder, ResolvedFolder(folder)).first;
    return known->second + '/' + FoldAscii(name);
}

using FileId = std::pair<dev_t, ino_t>;

// The file that `path` leads to, links followed, when there is one.
std::optional<FileId> ExistingFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

BatchPlan Refuse(BatchPlan plan, BatchRefusal why, std::size_t first, std::size_t second) {
    plan.refusal = why;
    plan.first = first;
    plan.second = second;
    return plan;
}

}  // namespace

BatchPlan PlanBatch(const std::vector<std::string>& inputs, const ConvertJob& options,
                    const std::string& folder) {
    BatchPlan plan;
    plan.jobs.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ConvertJob job = options;
        job.csvpass = inputs[i];
        if (folder.empty()) {
            job.xmlpass = DistinctPartnerPath(inputs[i], ".csv", ".xml");
        } else {
            std::string inFolder;
            std::string name;
            output_detail::SplitPath(inputs[i], inFolder, name);
            const std::string partner = DistinctPartnerPath(name, ".csv", ".xml");
            if (!partner.empty()) {
                job.xmlpass = folder;
                if (!folder.ends_with('/')) job.xmlpass += '/';
                job.xmlpass += partner;
            }
        }
        if (job.xmlpass.empty()) return Refuse(std::move(plan), BatchRefusal::NoPartnerPath, i, i);
        plan.jobs.push_back(std::move(job));
    }

    // Each output by its key and, when it exists, by its file.
    std::map<std::string, std::string> resolved;
    std::map<std::string, std::size_t> byKey;
    std::map<FileId, std::size_t> byFile;
    for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        const std::string& output = plan.jobs[i].xmlpass;
        const auto [key, fresh] = byKey.emplace(OutputKey(output, resolved), i);
        if (!fresh) return Refuse(std::move(plan), BatchRefusal::SameOutput, key->second, i);
        if (const auto file = ExistingFile(output)) {
            const auto [same, added] = byFile.emplace(*file, i);
            if (!added) return Refuse(std::move(plan), BatchRefusal::SameOutput, same->second, i);
        }
    }
    // An input that another input's document replaces would be read before or
    // after it is replaced, as the runs happen to fall. Its own output is its
    // run's affair.
    for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        const auto file = ExistingFile(plan.jobs[i].csvpass);
        if (!file) continue;
        const auto writer = byFile.find(*file);
        if (writer != byFile.end() && writer->second != i) {
            return Refuse(std::move(plan), BatchRefusal::InputIsOutput, writer->second, i);
        }
    }
    return plan;
}

std::string BatchFileLine(const std::string& input, const std::string& report) {
    std::string line = input + ":";
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos) end = report.size();
        const std::string_view part(report.data() + start, end - start);
        if (!part.empty() && part != input) line.append(" ").append(part);
        start = end + 1;
    }
    return line;
}

unsigned BatchWorkers(std::size_t files) {
    unsigned cpus = UsableCpus();
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    if (cpus == 0) cpus = 1;
    if (cpus > kMaxBatchWorkers) cpus = kMaxBatchWorkers;
    if (files < cpus) cpus = static_cast<unsigned>(files == 0 ? 1 : files);
    return cpus;
}

namespace {

// A few reports per worker may wait to be taken.
constexpr std::size_t kAheadPerWorker = 4;

// The bytes of input that the runs in hand may hold together; a 64 MiB input
// takes about 70 MiB while it is converted.
constexpr std::uint64_t kBytesInHand = std::uint64_t{128} << 20;

// The size of a job's input when it is a regular file, or 0.
std::uint64_t InputBytes(const ConvertJob& job) {
    struct stat st {};
    if (::stat(job.csvpass.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

BatchResult RunOne(ConvertJob job, const BatchConvert& convert) {
    BatchResult result;
    bool shown = false;
    try {
        const std::string input = job.csvpass;
        const ShowMessage show = [&](const std::string& text, Outcome outcome) {
            result.text = text;
            result.outcome = outcome;
            shown = true;
        };
        if (convert) {
            convert(std::move(job), show);
        } else {
            ConvertZuXML(job, show);
        }
        if (!shown)
            result = {std::string(msg::kInputUnreadable) + "\n" + input, Outcome::InputUnreadable};
    } catch (...) {
        // Only a report that could not be copied comes here.
        result = {
            std::string(msg::kInputUnreadable) + "\n" + ExceptionReason(std::current_exception()),
            Outcome::InputUnreadable};
    }
    return result;
}

}  // namespace

BatchRunner::BatchRunner(std::vector<ConvertJob> jobs, unsigned workers,
                         std::function<void()> ready, BatchConvert convert)
    : jobs_(std::move(jobs)), onReady_(std::move(ready)), convert_(std::move(convert)) {
    if (workers == 0) workers = BatchWorkers(jobs_.size());
    ahead_ = workers * kAheadPerWorker;
    results_.resize(ahead_);
    workers_.reserve(workers);
    for (unsigned w = 0; w < workers && w < jobs_.size(); ++w) {
        auto worker = std::make_unique<WorkThread>();
        // Fewer threads than asked for; with none, Next runs the files.
        if (!worker->Start([this] { Work(); })) break;
        workers_.push_back(std::move(worker));
    }
}

BatchRunner::~BatchRunner() {
    Stop();
    for (const auto& worker : workers_) worker->Join();
}

void BatchRunner::Work() {
    for (;;) {
        std::size_t i = 0;
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [this] {
                return stop_ || started_ >= jobs_.size() || started_ < next_ + ahead_;
            });
            if (stop_ || started_ >= jobs_.size()) return;
            i = started_++;
        }
        // Large inputs wait while others are held: at most kBytesInHand of
        // input at once, or one input of any size alone.
        const std::uint64_t bytes = InputBytes(jobs_[i]);
        {
            std::unique_lock lock(mutex_);
            bytesRoom_.wait(
                lock, [&] { return bytesInHand_ == 0 || bytesInHand_ + bytes <= kBytesInHand; });
            bytesInHand_ += bytes;
        }
        BatchResult result = RunOne(std::move(jobs_[i]), convert_);
        bool next = false;
        {
            std::lock_guard lock(mutex_);
            bytesInHand_ -= bytes;
            results_[i % ahead_] = std::move(result);
            next = i == next_;
            // The last file in hand after a stop ends the batch as well.
            next = next || (stop_ && i + 1 == started_);
        }
        if (bytes > 0) bytesRoom_.notify_all();
        if (next) ready_.notify_one();
        if (onReady_) onReady_();
    }
}

std::optional<BatchResult> BatchRunner::Next(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    const auto over = [this] { return next_ >= jobs_.size() || (stop_ && next_ >= started_); };
    if (workers_.empty()) {
        // No thread to be had: the next file is run here.
        if (over()) return std::nullopt;
        const std::size_t i = next_;
        started_ = ++next_;
        lock.unlock();
        return RunOne(std::move(jobs_[i]), convert_);
    }
    const bool ready =
        ready_.wait_for(lock, wait, [&] { return over() || results_[next_ % ahead_].has_value(); });
    if (!ready || over()) return std::nullopt;
    std::optional<BatchResult> result = std::move(results_[next_ % ahead_]);
    results_[next_ % ahead_].reset();
    ++next_;
    lock.unlock();
    room_.notify_one();
    return result;
}

bool BatchRunner::Finished() {
    std::lock_guard lock(mutex_);
    return next_ >= jobs_.size() || (stop_ && next_ >= started_);
}

void BatchRunner::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    ready_.notify_all();
}

bool BatchRunner::Stopped() {
    std::lock_guard lock(mutex_);
    return stop_;
}

}  // namespace tavren
