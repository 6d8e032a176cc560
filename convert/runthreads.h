// SPDX-License-Identifier: MIT
// When a run uses threads beside its own, and the one that reads the input
// while the document is written. A thread pays only where the process may use
// three processors or more; with fewer, the switching costs more than the
// overlap gains (measured on the benchmark inputs).
#pragma once

#include <functional>
#include <thread>

namespace tavren {

// Whether the process may run on three processors or more (its affinity mask).
bool ThreadsPay();

// A thread of its own for one piece of work, joined by Join or at the latest
// by the destructor, on every path. The work must not throw.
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

}  // namespace tavren
