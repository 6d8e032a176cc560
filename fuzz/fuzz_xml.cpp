// SPDX-License-Identifier: MIT
// libFuzzer target over XML names and escaping: the name test on UTF-8 and on
// code page 932 text agree, a name holds nothing to escape and stays a name
// when another is added to it, and escaped text holds none of the five
// characters bare and gives the text back when its entities are read.
//
// Input layout: byte 0 holds where the text is cut in two (its value times the
// text's length over 256); the rest is the text, taken as UTF-8 and as code
// page 932.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/cp932/cp932.h"
#include "convert/findings/findings.h"
#include "convert/xml/escape.h"
#include "convert/xml/xmldocument.h"
#include "fuzz/fuzzcheck.h"

namespace {

using tavren::fuzz::Check;

// Escaped text read back: each of the five entities gives its character; any
// other ampersand fails the check.
std::string Unescaped(std::string_view escaped) {
    static constexpr std::string_view kEntities[][2] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&quot;", "\""}};
    std::string text;
    for (std::size_t i = 0; i < escaped.size();) {
        Check(escaped[i] != '<' && escaped[i] != '>' && escaped[i] != '\'' && escaped[i] != '"');
        if (escaped[i] != '&') {
            text += escaped[i++];
            continue;
        }
        bool known = false;
        for (const auto& [entity, character] : kEntities) {
            if (escaped.substr(i, entity.size()) == entity) {
                text += character;
                i += entity.size();
                known = true;
                break;
            }
        }
        Check(known);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t cut_at = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Escaping, on any bytes: reversible, and on code page 932 text the same
    // as escaping its UTF-8 (none of the five is part of a longer code).
    const std::string escaped = tavren::EscapeItem(text);
    Check(Unescaped(escaped) == text);
    std::string utf8;
    const bool cp932 = tavren::cp932::Decode(text, utf8);
    if (cp932) {
        std::string escaped_utf8;
        Check(tavren::cp932::Decode(escaped, escaped_utf8));
        Check(escaped_utf8 == tavren::EscapeItem(utf8));
    }

    // Names: the code page 932 test is the UTF-8 test of the decoded text.
    const bool name = tavren::IsXmlName(text);
    Check(tavren::IsXmlNameCp932(text) == (cp932 && tavren::IsXmlName(utf8)));
    if (name) Check(!text.empty() && tavren::EscapeItem(text) == text);
    const std::size_t cut = text.size() * cut_at / 256;
    const std::string_view head = text.substr(0, cut);
    const std::string_view tail = text.substr(cut);
    if (tavren::IsXmlName(head) && tavren::IsXmlName(tail)) Check(name);
    return 0;
}
