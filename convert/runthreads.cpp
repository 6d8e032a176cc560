// SPDX-License-Identifier: MIT
#include "convert/runthreads.h"

#include <sched.h>

#include <system_error>
#include <utility>

namespace tavren {

bool ThreadsPay() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return false;
    return CPU_COUNT(&set) >= 3;
}

bool WorkThread::Start(std::function<void()> work) {
    try {
        thread_ = std::thread(std::move(work));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace tavren
