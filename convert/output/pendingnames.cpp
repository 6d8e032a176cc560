// SPDX-License-Identifier: MIT
#include "convert/output/pendingnames.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "convert/output/outputfile.h"
#include "convert/output/outputpaths.h"

namespace tavren {

namespace {

using output_detail::kNameMax;

// The named temporary files being written, for RemovePendingTemporary: one
// slot for each output open at once (a batch writes several on threads of
// their own), each with a descriptor of its folder of its own (-1 when there
// is none), which stays open until the name is forgotten, and its name. A
// thread writes one output at a time and remembers its slot.
struct PendingSlot {
    std::atomic<bool> taken{false};
    std::atomic<int> dir{-1};
    char name[kNameMax + 1];
};
constexpr std::size_t kPendingSlots = 64;
PendingSlot g_pending[kPendingSlots];
thread_local PendingSlot* t_pending = nullptr;

// Names are being made, put in place or removed on some threads, which hold
// back their signals meanwhile; RemovePendingTemporary, on whichever thread a
// signal reaches, waits for them to end, and once it has begun no name is
// made any more. So no name can exist that the removal does not know of.
std::atomic<int> g_naming{0};
std::atomic<bool> g_ending{false};

}  // namespace

namespace output_detail {

// Begins a change of names; false (errno EINTR) when the program is ending on
// a signal. Called with signals held.
bool BeginNaming() {
    g_naming.fetch_add(1);
    if (g_ending.load()) {
        g_naming.fetch_sub(1);
        errno = EINTR;
        return false;
    }
    return true;
}

void EndNaming() {
    g_naming.fetch_sub(1);
}

// Both called between BeginNaming and EndNaming only: once the program is
// ending, a slot's descriptor stays open for the handler, whatever the thread
// that wrote the output goes on to do.
void ClearPending() {
    if (t_pending == nullptr) return;
    const int dir = t_pending->dir.exchange(-1);
    if (dir >= 0) ::close(dir);
    t_pending->taken.store(false);
    t_pending = nullptr;
}

// False (with errno) when no descriptor is to be had.
bool SetPending(int dir, const std::string& name) {
    ClearPending();
    for (PendingSlot& slot : g_pending) {
        bool free = false;
        if (slot.taken.compare_exchange_strong(free, true)) {
            const int own = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
            if (own < 0) {
                slot.taken.store(false);
                return false;
            }
            std::memcpy(slot.name, name.c_str(), name.size() + 1);
            slot.dir.store(own);
            t_pending = &slot;
            return true;
        }
    }
    // More outputs open at once than slots: this one is not removed on a signal.
    return true;
}

}  // namespace output_detail

void RemovePendingTemporary() noexcept {
    g_ending.store(true);
    // A thread that is making or removing a name holds its signals, so it is
    // never this one, and it ends soon: its name is then known here.
    while (g_naming.load() != 0) {
    }
    for (PendingSlot& slot : g_pending) {
        const int dir = slot.dir.exchange(-1);
        if (dir >= 0) ::unlinkat(dir, slot.name, 0);
    }
}

namespace {

extern "C" void OnEndSignal(int sig) {
    RemovePendingTemporary();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void RemoveTemporaryOnEndSignals() {
    struct sigaction end {};
    end.sa_handler = OnEndSignal;
    ::sigemptyset(&end.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &end, nullptr);
    }
}

}  // namespace tavren
