// SPDX-License-Identifier: MIT
// What a run notices about the document it writes that may keep XML readers from
// reading it as meant: names that are not XML names, an input whose lines end in
// LF alone, quoted values cut at a comma, values beyond line 0's names, and
// characters that readers taking "shift-jis" strictly refuse or change. Found on
// the passes that the run makes anyway; told after the completion message.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/cp932/cp932.h"

namespace tavren {

// Whether `utf8` is a Name of XML 1.0 (Fifth Edition): a NameStartChar followed
// by NameChars. Empty text and text that is not UTF-8 are not.
bool IsXmlName(std::string_view utf8);

// The same for code page 932 text (as the line store holds it).
bool IsXmlNameCp932(std::string_view cp932);

// NameStartChar and NameChar of XML 1.0 (Fifth Edition).
bool IsXmlNameStartChar(std::uint32_t c);
bool IsXmlNameChar(std::uint32_t c);

// Cases of one kind: the first few in the order found, and how many in all.
template <typename T>
struct FirstFew {
    static constexpr std::size_t kShown = 5;
    std::vector<T> first;
    std::size_t total = 0;
    void Add(T value) {
        if (first.size() < kShown) first.push_back(std::move(value));
        ++total;
    }
    bool empty() const { return total == 0; }
};

struct Findings {
    // Names that are not XML names, in the order they are told: the typed
    // names first, then line 0's by column.
    struct BadName {
        std::string text;   // UTF-8
        std::string where;  // "3列目", "ルートタグ名", ...
    };
    FirstFew<BadName> typed_names;
    // Columns of line 0 (counted from 0) whose names were written and are not
    // XML names: the five smallest, and how many in all.
    std::vector<std::size_t> bad_columns;
    std::size_t bad_column_count = 0;
    void AddBadColumn(std::size_t column);
    // Line 0's names of the columns in bad_columns, once resolved (UTF-8).
    std::vector<std::string> bad_column_names;

    // No CR anywhere in the input: LF was read as the line end.
    bool lf_only = false;
    // The input was read as UTF-8 because it showed so (a byte-order mark, or
    // the whole of it valid UTF-8), not because the run was told so.
    bool utf8_guessed = false;
    bool utf8_mark = false;

    // Line 0's names made XML names, before and after (UTF-8); told, but no
    // warning that --strict refuses.
    FirstFew<std::pair<std::string, std::string>> made_names;

    // Most lines hold tabs and fewer commas than tabs.
    bool tab_separated = false;
    // Rows (lines counted from 1) that write a line element with no value,
    // and why they are empty.
    enum class EmptyWhy { NoValue, AtTheEnd, EverySecondLine };
    FirstFew<std::size_t> empty_rows;
    EmptyWhy empty_why = EmptyWhy::NoValue;
    // Rows (from 1) holding a control character that XML 1.0 forbids, and the
    // first such character.
    FirstFew<std::size_t> control_lines;
    int control_char = 0;
    // Rows (from 1) read as code page 932 with a Latin letter, half-width
    // katakana and a Latin letter in a row, and the first such word (UTF-8).
    FirstFew<std::size_t> look_alike_lines;
    std::string look_alike_word;

    // Characters that the document's encoding cannot hold, written as numeric
    // character references: distinct, in the order first written.
    FirstFew<std::uint32_t> references;
    std::vector<std::uint32_t> references_seen;  // sorted
    void AddReference(std::uint32_t cp) {
        const auto at = std::lower_bound(references_seen.begin(), references_seen.end(), cp);
        if (at != references_seen.end() && *at == cp) return;
        references_seen.insert(at, cp);
        references.Add(cp);
    }

    // Lines (counted from 1) holding a value that begins with a double quote
    // but does not end with one.
    FirstFew<std::size_t> split_quotes;
    // Lines (counted from 1) with non-empty values beyond line 0's names, and
    // how many such values were left out in all.
    FirstFew<std::size_t> extra_lines;
    std::size_t extra_values = 0;

    // Characters (code page 932 codes, canonical) that strict Shift_JIS
    // readers refuse or change, distinct: those of the typed names, then of
    // line 0 as written, then of the later lines in their order (in the order
    // first written where the strict scan goes over the written bytes).
    FirstFew<std::uint16_t> strict_chars;
    std::bitset<0x10000> strict_seen;
    void AddStrictChar(std::uint16_t code) {
        if (strict_seen.test(code)) return;
        strict_seen.set(code);
        strict_chars.Add(code);
    }

    // While WriteDocument writes with the strict characters taken from the input's
    // check instead of the written bytes: the characters of line 0's names as
    // first written, and the lines (from 0) that had values that were not
    // written (when such a line holds such characters, the strict scan needs the
    // written bytes).
    struct StrictFromInput {
        bool on = false;
        cp932::CodeList names;
        std::vector<std::size_t> cut_lines;
    };
    StrictFromInput strict_input;

    bool Any() const {
        return !typed_names.empty() || bad_column_count != 0 || lf_only || utf8_guessed ||
               !references.empty() || !split_quotes.empty() || !extra_lines.empty() ||
               !strict_chars.empty() || tab_separated || !empty_rows.empty() ||
               !control_lines.empty() || !look_alike_lines.empty();
    }
    // Whether there is anything to tell: the warnings, or the names that
    // --xml-names changed as asked (which --strict lets pass).
    bool AnyToTell() const { return Any() || !made_names.empty(); }

    // One line per kind found, each starting with "注意: ". `command_line`
    // adds the options of tavren-convert that help.
    std::vector<std::string> Lines(bool command_line) const;
};

// Whether a value read without quotes, [begin, end), is a quoted value cut
// at a comma: it begins with a double quote, and the quotes it ends with
// (the opening one aside) are not an odd run that closes it ("a""" is whole,
// "a"" and a lone " are cut).
inline bool CutQuotedValue(const char* begin, const char* end) {
    if (begin == end || *begin != '"') return false;
    std::size_t run = 0;
    for (const char* p = end; p - 1 > begin && p[-1] == '"'; --p) ++run;
    return run % 2 == 0;
}

namespace strict_sjis {

// Whether the code page 932 character with this (canonical) code is refused
// or read as another character by a reader that takes "shift-jis" as Shift_JIS
// proper (as the system's iconv and libxml2 do): one-byte codes below 0x100,
// two-byte codes as lead << 8 | trail.
bool Affected(std::uint16_t code);

// Adds such characters of whole code page 932 text to `codes`.
void Note(std::string_view text, cp932::CodeList& codes);

// Finds such characters in code page 932 text that arrives piece by piece (a
// two-byte character may be split between two pieces).
class Scanner {
  public:
    explicit Scanner(Findings& findings) : findings_(findings) {}
    void Feed(const char* data, std::size_t size);

  private:
    Findings& findings_;
    int pending_lead_ = -1;
};

}  // namespace strict_sjis

}  // namespace tavren
