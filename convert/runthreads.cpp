// SPDX-License-Identifier: MIT
#include "convert/runthreads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace tavren {

namespace {

// While it lives, the threads that this thread starts begin with every signal
// that can be caught held back; the signals of a fault stay with the thread
// that makes it.
class QuietThreadsStarted {
  public:
    QuietThreadsStarted() {
        sigset_t all;
        ::sigfillset(&all);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) {
            ::sigdelset(&all, fault);
        }
        ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~QuietThreadsStarted() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    QuietThreadsStarted(const QuietThreadsStarted&) = delete;
    QuietThreadsStarted& operator=(const QuietThreadsStarted&) = delete;

  private:
    sigset_t saved_{};
};

}  // namespace

unsigned UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

bool ThreadsPay() {
    return UsableCpus() >= 3;
}

bool WorkThread::Start(std::function<void()> work) {
    const QuietThreadsStarted quiet;
    try {
        thread_ = std::thread(std::move(work));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace tavren
