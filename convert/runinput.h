// SPDX-License-Identifier: MIT
// The input of one conversion run: opening it, and reading and checking it,
// here and now or on a thread of its own while the document is made; and the
// reports of its failures.
#pragma once

#include <cassert>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "convert/convertjob.h"
#include "convert/csv/csvlines.h"
#include "convert/runreport.h"
#include "convert/runthreads.h"
#include "convert/systemreason.h"

namespace tavren::run_detail {

// A report: its outcome, its first line, then the path and the detail when
// given, one line each.
RunReport Make(Outcome outcome, std::string_view first, const std::string& path = {},
               const std::string& detail = {});

// With the command line, "-" names standard input or output.
bool ReadsStandardInput(const ConvertJob& job);
bool WritesStandardOutput(const ConvertJob& job);

// Opens the input: its descriptor, or -1 with a report.
int OpenInput(const ConvertJob& job, std::optional<RunReport>& failure);

// Reads and closes the opened input, noting for the warnings what the job
// needs; a report only when that failed. `plain` when the input is known to
// read as code page 932 with CR line ends.
std::optional<RunReport> ReadOpened(const ConvertJob& job, int fd, LineStore& store, bool plain);

// Whether the input is read on a thread of its own while the document is made
// from the lines read so far: a large regular file, not read with quotes (they
// need the whole input first), written to a file that is new or a regular file
// (replaced through a temporary file that no one sees until the document is
// whole, so that a failure of the input late in reading takes nothing from it),
// where the run has a thread for it.
bool ReadsAside(const ConvertJob& job, int fd);

// The reading of the input: on a thread of its own for a run that reads
// aside, handing the lines over through the store's feed, else here and now.
// Its failure is read with Finish, after which no thread is left.
class Reading {
  public:
    Reading(const ConvertJob& job, int fd, LineStore& store, WorkThread* thread)
        : job_(job), fd_(fd), store_(store), thread_(thread) {}
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    // Joins the thread on a path that left early; a path that reached the
    // end read the result with Finish.
    ~Reading() {
        if (thread_ != nullptr) thread_->Join();
        store_.feed = nullptr;
        assert(finished_ || std::uncaught_exceptions() > 0);
    }

    // Starts reading on the thread; false when no thread could be had and
    // the input has been read here instead. The input is known to read as
    // code page 932 with CR line ends.
    bool StartAside() {
        plain_ = true;
        store_.feed = &feed_;
        if (thread_->Start([this] { ReadHere(); })) return true;
        // No thread to be had: read here, before the document is written.
        store_.feed = nullptr;
        ReadHere();
        return false;
    }
    void ReadHere() {
        try {
            failure_ = ReadOpened(job_, fd_, store_, plain_);
        } catch (...) {
            failure_ = Make(Outcome::InputUnreadable, msg::kInputUnreadable, job_.csvpass,
                            ExceptionReason(std::current_exception()));
        }
        if (store_.feed != nullptr) store_.feed->Finish(!failure_);
    }
    // Waits until the input is read; its failure, if any.
    [[nodiscard]] std::optional<RunReport> Finish() {
        finished_ = true;
        if (thread_ != nullptr) thread_->Join();
        store_.feed = nullptr;
        return std::move(failure_);
    }

  private:
    const ConvertJob& job_;
    int fd_;
    LineStore& store_;
    LineFeed feed_;
    WorkThread* thread_;  // null: read here
    std::optional<RunReport> failure_;
    bool plain_ = false;
    bool finished_ = false;
};

}  // namespace tavren::run_detail
