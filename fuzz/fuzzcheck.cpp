// SPDX-License-Identifier: MIT
#include "fuzz/fuzzcheck.h"

#include <iconv.h>

#include <algorithm>

namespace tavren::fuzz {
namespace {

std::optional<std::string> Convert(iconv_t cd, std::string_view text) {
    Check(cd != reinterpret_cast<iconv_t>(-1));
    // The descriptor is reused between calls, so this returns it to its initial state after a
    // conversion that failed midway.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Three bytes per input byte cover the widest growth: a one-byte half-width katakana takes
    // three in UTF-8.
    std::string out(text.size() * 3 + 16, '\0');
    char* ip = const_cast<char*>(text.data());
    std::size_t il = text.size();
    char* op = out.data();
    std::size_t ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) {
        return std::nullopt;
    }
    out.resize(out.size() - ol);
    return out;
}

}  // namespace

std::optional<std::string> IconvToUtf8(std::string_view cp932) {
    // Opened on the first call and kept for the life of the process.
    static const iconv_t cd = iconv_open("UTF-8", "CP932");
    return Convert(cd, cp932);
}

std::optional<std::string> IconvFromUtf8(std::string_view utf8) {
    static const iconv_t cd = iconv_open("CP932", "UTF-8");
    return Convert(cd, utf8);
}

std::string TakeName(std::string_view& in) {
    if (in.empty()) return {};
    // The empty check keeps the subtraction from wrapping; a length byte of 9 with 4 bytes after
    // it gives 4.
    const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(in[0]), in.size() - 1);
    std::string name(in.substr(1, n));
    in.remove_prefix(1 + n);
    return name;
}

}  // namespace tavren::fuzz
