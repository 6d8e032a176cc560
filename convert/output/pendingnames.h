// SPDX-License-Identifier: MIT
// The names of the temporary files being written, known to the removal on an
// ending signal (RemovePendingTemporary): a name is made, put in place or
// removed between BeginNaming and EndNaming, with the signals held.
#pragma once

#include <signal.h>

#include <string>

namespace tavren::output_detail {

// Begins a change of names; false (errno EINTR) when the program is ending on
// a signal. Called with signals held.
bool BeginNaming();
void EndNaming();

// Both called between BeginNaming and EndNaming only: the calling thread's
// temporary name is forgotten, or becomes `name` in the folder `dir` (false,
// with errno, when no descriptor of the folder is to be had).
void ClearPending();
bool SetPending(int dir, const std::string& name);

// Holds back every signal that can be caught while a name is made and
// recorded, so that a handler never misses a name that exists.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t saved_{};
};

}  // namespace tavren::output_detail
