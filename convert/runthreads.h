// SPDX-License-Identifier: MIT
// The threads of a run beside its own, and when it has them. A thread pays
// only where the process may use three processors or more; with fewer, the
// switching costs more than the overlap gains (measured on the benchmark
// inputs).
#pragma once

#include <functional>
#include <thread>

namespace tavren {

// The processors that the process may run on (its affinity mask), or 0 when
// the system does not tell.
unsigned UsableCpus();

// Whether the process may run on three processors or more.
bool ThreadsPay();

// A thread of its own for one piece of work, joined by Join or at the latest
// by the destructor, on every path. The work must not throw. The thread begins
// with every signal that can be caught held back, so that a signal meant to end
// the program reaches the thread that started the run (where the handler that
// removes a temporary name runs) and never a worker in the middle of its work.
class WorkThread {
  public:
    WorkThread() = default;
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;
    ~WorkThread() { Join(); }

    // Starts `work` on the thread; false when no thread can be had (nothing
    // was started then).
    [[nodiscard]] bool Start(std::function<void()> work);
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::thread thread_;
};

// Every thread that one run may start: one that reads the input while the
// document is written (handing the lines over through the store's LineFeed)
// and one that writes the document's buffers while the next is made (handed
// over through WriteBehind's ring of buffers). Both are null where threads do
// not pay. Each user joins its thread when its work ends; the destructor joins
// whatever a path that left early did not.
class RunThreads {
  public:
    RunThreads() : pay_(ThreadsPay()) {}
    RunThreads(const RunThreads&) = delete;
    RunThreads& operator=(const RunThreads&) = delete;
    ~RunThreads() {
        reader_.Join();
        writer_.Join();
    }

    WorkThread* reader() { return pay_ ? &reader_ : nullptr; }
    WorkThread* writer() { return pay_ ? &writer_ : nullptr; }

  private:
    bool pay_;
    WorkThread reader_;
    WorkThread writer_;
};

}  // namespace tavren
