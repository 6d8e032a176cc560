// SPDX-License-Identifier: MIT
// libFuzzer target over code page 932: checking and rewriting into canonical
// codes on both vector paths, decoding whole and in pieces, and encoding, all
// against the system's iconv.
//
// Input layout: byte 0 holds where the text is cut for the piecewise decoder
// (its value times the text's length over 256); the rest is the text, taken as
// code page 932 and as UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/cp932/cp932.h"
#include "fuzz/fuzzcheck.h"

namespace {

using tavren::fuzz::Check;
namespace cp932 = tavren::cp932;

// The text rewritten into its canonical codes, on the vector paths chosen.
cp932::CheckEnd Canonical(std::string_view text, bool wide, std::string& out) {
    cp932::UseWideVectors(wide);
    out.assign(text);
    char* p = out.data();
    const cp932::CheckEnd end = cp932::Canonicalize(p, out.data() + out.size());
    const auto stop = static_cast<std::size_t>(p - out.data());
    switch (end) {
        case cp932::CheckEnd::Done:
            Check(stop == out.size());
            break;
        case cp932::CheckEnd::Pending:
            Check(stop + 1 == out.size());
            break;
        case cp932::CheckEnd::Invalid:
            Check(stop < out.size());
            // The text before the bad code is valid on its own.
            std::string before;
            Check(cp932::Decode(text.substr(0, stop), before));
            out.resize(stop);
            break;
    }
    return end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t cut_at = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Decoding agrees with iconv, whole and in two pieces cut anywhere.
    std::string decoded;
    const bool valid = cp932::Decode(text, decoded);
    const std::optional<std::string> by_iconv = tavren::fuzz::IconvToUtf8(text);
    Check(valid == by_iconv.has_value());
    if (valid) Check(decoded == *by_iconv);
    const std::size_t cut = text.size() * cut_at / 256;
    cp932::Decoder decoder;
    std::string pieces;
    const bool first = decoder.Feed(text.substr(0, cut), pieces);
    const bool second = first && decoder.Feed(text.substr(cut), pieces);
    Check((second && decoder.Finished()) == valid);
    if (valid) Check(pieces == decoded);

    // Both vector paths check and rewrite alike, and stop where decoding does.
    std::string wide;
    std::string narrow;
    const cp932::CheckEnd end = Canonical(text, true, wide);
    Check(Canonical(text, false, narrow) == end && narrow == wide);
    Check((end == cp932::CheckEnd::Done) == valid);
    if (valid) {
        // The canonical codes are the characters' codes as written: the same
        // characters, and what encoding the decoded text gives.
        std::string again;
        Check(cp932::Decode(wide, again) && again == decoded);
        std::string encoded;
        Check(cp932::Encode(decoded, encoded) && encoded == wide);
    }

    // The text as UTF-8: encoding agrees with iconv, and with CanEncode.
    std::string encoded;
    const bool encodable = cp932::Encode(text, encoded);
    Check(cp932::CanEncode(text) == encodable);
    const std::optional<std::string> encoded_by_iconv = tavren::fuzz::IconvFromUtf8(text);
    if (encodable) {
        Check(encoded_by_iconv.has_value() && encoded == *encoded_by_iconv);
    }
    return 0;
}
