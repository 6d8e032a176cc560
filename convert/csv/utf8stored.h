// SPDX-License-Identifier: MIT
// UTF-8 turned into stored code page 932 text, piece by piece: the line store
// of a UTF-8 input holds the same bytes as one read as code page 932.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/cp932/cp932.h"
#include "convert/utf8.h"

namespace tavren::csv_detail {

// Turns UTF-8 into stored code page 932 text, piece by piece. A byte that is
// not part of a UTF-8 character becomes 0xFF, which the store's check refuses
// at its line.
class Utf8ToStored {
  public:
    void Feed(const unsigned char* p, const unsigned char* end, std::string& out);
    void End(std::string& out) {
        if (pieces_.Drop()) out.push_back('\xFF');
    }

  private:
    Utf8Pieces pieces_;
};

}  // namespace tavren::csv_detail
