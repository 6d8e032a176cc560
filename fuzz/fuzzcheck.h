// SPDX-License-Identifier: MIT
// What the fuzz targets share: a failed check ends the process, which
// libFuzzer and the seed replay both report, and the system's iconv as the
// authority on code page 932.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace tavren::fuzz {

inline void Check(bool ok) {
    if (!ok) std::abort();
}

// `text` converted whole by the system's iconv; nothing where iconv refuses
// any part of it.
std::optional<std::string> IconvToUtf8(std::string_view cp932);
std::optional<std::string> IconvFromUtf8(std::string_view utf8);

// Takes a length byte and that many bytes (fewer when the input ends) off `in`.
std::string TakeName(std::string_view& in);

}  // namespace tavren::fuzz
