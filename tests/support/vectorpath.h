// SPDX-License-Identifier: MIT
// Choosing the code page 932 check's vector path for the length of a scope.
#pragma once

#include "convert/cp932.h"

namespace tavren::test {

// Uses the 32-byte vector paths (where the processor has them) or the 16-byte
// ones while it lives, and puts back the choice it found, also when a failed
// assertion leaves the test early.
class ScopedVectorPath {
  public:
    explicit ScopedVectorPath(bool wide) : before_(cp932::WideVectors()) {
        cp932::UseWideVectors(wide);
    }
    ~ScopedVectorPath() { cp932::UseWideVectors(before_); }
    ScopedVectorPath(const ScopedVectorPath&) = delete;
    ScopedVectorPath& operator=(const ScopedVectorPath&) = delete;

  private:
    bool before_;
};

}  // namespace tavren::test
