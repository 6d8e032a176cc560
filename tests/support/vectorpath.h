// SPDX-License-Identifier: MIT
// Choosing the code page 932 check's vector path for the length of a scope.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/cp932/cp932.h"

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

// Text of `length` bytes with `code` beginning at byte `at`: before it, copies
// of the character `unit` (after one "a" when `at` does not fall on a unit's
// start), after it "a"s, so that the code meets every place of a block.
inline std::string CodeAtOffset(std::string_view unit, std::size_t at, std::string_view code,
                                std::size_t length) {
    std::string text((at % unit.size()) != 0 ? "a" : "");
    while (text.size() < at) text += unit;
    text += code;
    text.resize(length, 'a');
    return text;
}

}  // namespace tavren::test
