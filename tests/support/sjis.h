// SPDX-License-Identifier: MIT
// Inputs as Japanese files hold them: text written in the source as UTF-8,
// turned into code page 932 bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "convert/cp932/cp932.h"

namespace tavren::test {

// The code page 932 bytes of `utf8`; a failure of the test when code page 932
// lacks one of its characters.
inline std::string Sjis(const std::string& utf8) {
    std::string bytes;
    EXPECT_TRUE(cp932::Encode(utf8, bytes)) << utf8;
    return bytes;
}

}  // namespace tavren::test
