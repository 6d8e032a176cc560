// SPDX-License-Identifier: MIT
#include "convert/findings/findings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "convert/cp932/cp932.h"
#include "convert/utf8.h"

namespace tavren {

namespace {

// Rebuilds the bytes from the code, lead byte first: 0x8160 gives 0x81 0x60, while 0x5C stays one
// byte. A code that does not decode gives an empty string.
std::string CodeText(std::uint16_t code) {
    char bytes[2];
    std::size_t n = 0;
    if (code >= 0x100) bytes[n++] = static_cast<char>(code >> 8);
    bytes[n++] = static_cast<char>(code & 0xFF);
    std::string utf8;
    if (!cp932::Decode(std::string_view(bytes, n), utf8)) utf8.clear();
    return utf8;
}

// A name as the warnings quote it: control characters, which would break the
// warning's line or not show at all, are named in words.
std::string Shown(const std::string& utf8) {
    std::string s;
    for (const char c : utf8) {
        // Compared as unsigned, so that the bytes of a multi-byte UTF-8 character (0x80 and up) do
        // not count as below 0x20 and are copied unchanged.
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n') {
            s += "（改行）";
        } else if (b == '\r') {
            s += "（復帰）";
        } else if (b == '\t') {
            s += "（タブ）";
        } else if (b < 0x20 || b == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", b);
            s += std::string("（制御文字 U+") + code + "）";
        } else {
            s.push_back(c);
        }
    }
    return s;
}

std::string Count(std::size_t n) {
    return std::to_string(n);
}

// " ほか N 件" when more were found than shown.
std::string More(std::size_t total, std::size_t shown) {
    // With 7 found and 5 shown this gives " ほか 2 件"; when all were shown it adds nothing, so
    // callers append it without a test.
    return total > shown ? " ほか " + Count(total - shown) + " 件" : std::string();
}

// The stored numbers already count from 1 and are printed as they are: 3 and 7 give "3行目、7行目".
// Lines beyond the kept few appear only in the count that More adds.
template <typename T>
std::string LineList(const FirstFew<T>& lines) {
    std::string s;
    for (const auto line : lines.first) {
        if (!s.empty()) s += "、";
        s += Count(line) + "行目";
    }
    return s + More(lines.total, lines.first.size());
}

}  // namespace

// Keeps the smallest columns in ascending order, whatever order they arrive in. The count is
// raised first, so columns that find no place in the list still show up in the total.
void Findings::AddBadColumn(std::size_t column) {
    ++bad_column_count;
    const auto at = std::lower_bound(bad_columns.begin(), bad_columns.end(), column);
    if (at != bad_columns.end() && *at == column) return;
    if (bad_columns.size() < FirstFew<int>::kShown) {
        bad_columns.insert(at, column);
    } else if (at != bad_columns.end()) {
        // A full list takes the column only if it is smaller than the last one held, which then
        // drops out: 2, 4, 6, 8, 10 with 5 added becomes 2, 4, 5, 6, 8.
        bad_columns.insert(at, column);
        bad_columns.pop_back();
    }
}

// The order of the blocks is the order in which the messages are told. Each block adds at most one
// message, and command_line only changes the advice in it, not whether it appears.
std::vector<std::string> Findings::Lines(bool command_line) const {
    std::vector<std::string> lines;
    if (utf8_guessed) {
        std::string line = utf8_mark ? "注意: 入力ファイルの先頭にUTF-8のバイト順マークがあるため、"
                                       "UTF-8として読みました。"
                                     : "注意: 入力ファイル全体がUTF-8として正しい文字の並びのため、"
                                       "UTF-8として読みました。";
        if (command_line) line += "Shift-JISとして読むには --input-encoding cp932 を付けます。";
        lines.push_back(std::move(line));
    }
    if (!look_alike_lines.empty()) {
        std::string line = "注意: " + LineList(look_alike_lines) + "に、「" +
                           Shown(look_alike_word) +
                           "」のように英字の間に半角カナがあります。入力ファイルはShift-JISでは"
                           "なく、別の文字コード（UTF-8やISO-8859-1など）で書かれているかも"
                           "しれません。";
        if (command_line) line += "UTF-8なら --input-encoding utf-8 を付けます。";
        lines.push_back(std::move(line));
    }
    if (tab_separated) {
        lines.push_back(
            "注意: ほとんどの行に、カンマより多くのタブがあります。タブ区切りのファイルのよう"
            "ですが、値はカンマだけで区切られ、タブは値の中にそのまま残っています。");
    }
    if (!made_names.empty()) {
        std::string list;
        for (const auto& [before, after] : made_names.first) {
            if (!list.empty()) list += "、";
            // Only the old name goes through Shown; the new one is an XML name and so cannot hold
            // control characters.
            list += "「" + Shown(before) + "」→「" + after + "」";
        }
        lines.push_back("注意: XMLの名前にするため、1行目のタグ名を変えました: " + list +
                        More(made_names.total, made_names.first.size()));
    }
    // Typed names and columns share one message and one limit of five. With 3 typed names and 4
    // bad columns, the 3 names and the first 2 columns are shown, and More tells of 2 others.
    const std::size_t names = typed_names.total + bad_column_count;
    if (names != 0) {
        std::string list;
        std::size_t shown = 0;
        auto add = [&](const std::string& text, const std::string& where) {
            // Silently skips whatever comes after the limit; shown then stays at five, which keeps
            // the remainder passed to More right.
            if (shown == FirstFew<int>::kShown) return;
            if (!list.empty()) list += "、";
            list += "「" + Shown(text) + "」（" + where + "）";
            ++shown;
        };
        for (const auto& n : typed_names.first) add(n.text, n.where);
        // bad_column_names runs parallel to bad_columns but may be shorter while names are
        // unresolved; such a column is told with an empty name and its position. Columns count
        // from 0, hence the 1 added.
        for (std::size_t i = 0; i < bad_columns.size(); ++i) {
            add(i < bad_column_names.size() ? bad_column_names[i] : std::string(),
                Count(bad_columns[i] + 1) + "列目");
        }
        lines.push_back(
            "注意: XMLの名前として使えないタグ名があるため、XMLを読むソフトではこの文書を"
            "開けません: " +
            list + More(names, shown));
    }
    if (lf_only) {
        lines.push_back("注意: 入力ファイルにCRがないため、LFを行の終わりとして読みました。");
    }
    if (!split_quotes.empty()) {
        std::string line = "注意: " + LineList(split_quotes) +
                           "に、引用符（\"）で始まりカンマで切れた値があります。引用符は値を囲む"
                           "印としては読まれず、カンマごとに値が分かれています。";
        line += command_line ? "--quotes を付けると、引用符で囲んだ値として読みます。"
                             : "「設定」の「引用符で囲んだ値を読む」をオンにすると、引用符で"
                               "囲んだ値として読みます。";
        lines.push_back(std::move(line));
    }
    if (!extra_lines.empty()) {
        lines.push_back("注意: " + LineList(extra_lines) + "に1行目より多くの値があり、合わせて " +
                        Count(extra_values) + " 個の値は書き出されていません。");
    }
    if (!control_lines.empty()) {
        char code[8];
        // Four digits at least, as code points are usually written: 0x0B gives "000B". Only the
        // first such character found is named, as an example for all the listed lines.
        std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(control_char));
        lines.push_back("注意: " + LineList(control_lines) +
                        "の値に、XML 1.0 では使えない制御文字（U+" + code +
                        " など）があります。XMLを読むソフトはこの文書を開けません。");
    }
    if (!empty_rows.empty()) {
        std::string line = "注意: " + LineList(empty_rows) +
                           "は空か値がすべて空の行なので、値のない行の要素を合わせて " +
                           Count(empty_rows.total) + " 個書きました";
        // The sentence is still open here; each case closes it, with the reason in brackets where
        // one is known. A new EmptyWhy value needs its own case, or the message ends without a
        // full stop.
        switch (empty_why) {
            case EmptyWhy::NoValue:
                line += "。";
                break;
            case EmptyWhy::AtTheEnd:
                line += "（ファイルの終わりにある空の行です）。";
                break;
            case EmptyWhy::EverySecondLine:
                line += "（行末がCR CR LFなので、各行の後に空の行があります）。";
                break;
        }
        lines.push_back(std::move(line));
    }
    if (!references.empty()) {
        std::string list;
        for (const std::uint32_t cp : references.first) list += "「" + Shown(Utf8Of(cp)) + "」";
        char example[16];
        // front() is there because Add stores the first value whenever it raises the total from 0.
        // The buffer holds even eight hex digits: "&#x", the digits, ";" and the end mark take 13
        // bytes.
        std::snprintf(example, sizeof example, "&#x%X;", references.first.front());
        std::string line =
            "注意: " + list + More(references.total, references.first.size()) +
            "はShift-JIS（コードページ932）で表せないため、値の中では数値文字参照（" + example +
            " など）で書きました。XMLを読むソフトは元の文字として読みます。";
        if (command_line) line += "--encoding utf-8 で書き出すと、文字のまま書けます。";
        lines.push_back(std::move(line));
    }
    if (!strict_chars.empty()) {
        std::string list;
        // These are code page 932 codes, not Unicode code points as in the references above, so
        // they go through CodeText rather than Utf8Of.
        for (const std::uint16_t code : strict_chars.first) list += "「" + CodeText(code) + "」";
        std::string line = "注意: " + list + More(strict_chars.total, strict_chars.first.size()) +
                           "は、コードページ932にしかない文字か、厳密なShift_JISでは別の文字になる"
                           "文字です。\"shift-jis\" を厳密に読むソフト（libxml2 とそれを使う"
                           "ツール、Java）は、これらを読めないか、別の文字に変えます。";
        line += command_line
                    ? "--encoding windows-31j か --encoding utf-8 で書き出すと、そのまま読めます。"
                    : "「設定」の「文書を windows-31j で書く」か「文書を UTF-8 で書く」を選ぶと、"
                      "そのまま読めます。";
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tavren
