// SPDX-License-Identifier: MIT
#include "convert/findings/findings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "convert/cp932/cp932.h"
#include "convert/cp932/cp932_ranges.h"
#include "convert/utf8.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVREN_FINDINGS_AVX2 1
#endif

namespace tavren {

namespace {

// NameStartChar of XML 1.0 Fifth Edition.
bool IsNameStartChar(std::uint32_t c) {
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

// NameChar of XML 1.0 Fifth Edition.
bool IsNameChar(std::uint32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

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
    return total > shown ? " ほか " + Count(total - shown) + " 件" : std::string();
}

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

bool IsXmlNameStartChar(std::uint32_t c) {
    return IsNameStartChar(c);
}

bool IsXmlNameChar(std::uint32_t c) {
    return IsNameChar(c);
}

bool IsXmlName(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    bool first = true;
    while (p < end) {
        std::uint32_t c = 0;
        const std::size_t n = ReadUtf8(p, end, c);
        if (n == 0 || !(first ? IsNameStartChar(c) : IsNameChar(c))) return false;
        first = false;
        p += n;
    }
    return !first;
}

bool IsXmlNameCp932(std::string_view text) {
    // Names of ASCII letters, digits and - . _ need no decoding.
    bool plain = !text.empty();
    for (std::size_t i = 0; plain && i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        plain = letter || (i > 0 && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
    }
    if (plain) return true;
    std::string utf8;
    return cp932::Decode(text, utf8) && IsXmlName(utf8);
}

void Findings::AddBadColumn(std::size_t column) {
    ++bad_column_count;
    const auto at = std::lower_bound(bad_columns.begin(), bad_columns.end(), column);
    if (at != bad_columns.end() && *at == column) return;
    if (bad_columns.size() < FirstFew<int>::kShown) {
        bad_columns.insert(at, column);
    } else if (at != bad_columns.end()) {
        bad_columns.insert(at, column);
        bad_columns.pop_back();
    }
}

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
            list += "「" + Shown(before) + "」→「" + after + "」";
        }
        lines.push_back("注意: XMLの名前にするため、1行目のタグ名を変えました: " + list +
                        More(made_names.total, made_names.first.size()));
    }
    const std::size_t names = typed_names.total + bad_column_count;
    if (names != 0) {
        std::string list;
        std::size_t shown = 0;
        auto add = [&](const std::string& text, const std::string& where) {
            if (shown == FirstFew<int>::kShown) return;
            if (!list.empty()) list += "、";
            list += "「" + Shown(text) + "」（" + where + "）";
            ++shown;
        };
        for (const auto& n : typed_names.first) add(n.text, n.where);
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
        std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(control_char));
        lines.push_back("注意: " + LineList(control_lines) +
                        "の値に、XML 1.0 では使えない制御文字（U+" + code +
                        " など）があります。XMLを読むソフトはこの文書を開けません。");
    }
    if (!empty_rows.empty()) {
        std::string line = "注意: " + LineList(empty_rows) +
                           "は空か値がすべて空の行なので、値のない行の要素を合わせて " +
                           Count(empty_rows.total) + " 個書きました";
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

std::string Findings::Text(bool command_line) const {
    std::string text;
    for (const auto& l : Lines(command_line)) {
        if (!text.empty()) text += "\n";
        text += l;
    }
    return text;
}

namespace strict_sjis {

namespace {

using cp932::IsLeadByte;

// Where the scans put the characters they find: the findings themselves, or a
// list of one line's characters that tells whether the line had any.
struct ToFindings {
    Findings& f;
    void operator()(std::uint16_t code) const { f.AddStrictChar(code); }
};
struct ToList {
    cp932::CodeList& codes;
    bool met = false;
    void operator()(std::uint16_t code) {
        met = true;
        codes.Add(code);
    }
};

// Walks whole characters from `p` to `end` one by one, the trail of a lead
// byte before `limit` only; returns where it stopped (at `end`, one past it
// after a pair, or at a lead byte whose trail is not there).
template <class Add>
const unsigned char* ScanScalar(Add& add, const unsigned char* p, const unsigned char* end,
                                const unsigned char* limit) {
    while (p < end) {
        const unsigned b = *p;
        if (IsLeadByte(b)) {
            if (p + 1 >= limit) return p;  // the trail is in the next piece
            const auto code = static_cast<std::uint16_t>(b << 8 | p[1]);
            if (Affected(code)) add(code);
            p += 2;
        } else {
            if (b == 0x5C || b == 0x7E) add(static_cast<std::uint16_t>(b));
            ++p;
        }
    }
    return p;
}

#if defined(TAVREN_FINDINGS_AVX2)
#define TAVREN_AVX2 __attribute__((target("avx2")))

TAVREN_AVX2 inline std::uint64_t Bits(__m256i lo, __m256i hi) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

TAVREN_AVX2 inline __m256i Eq(__m256i v, int c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)));
}

// Lead-capable bytes 0x81 to 0x9F and 0xE0 to 0xFC; flipped by 0x80 they are
// 0x01 to 0x1F and 0x60 to 0x7C, compared as signed bytes.
TAVREN_AVX2 inline __m256i LeadCapable(__m256i s) {
    return _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi8(s, _mm256_set1_epi8(0x00)),
                                            _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), s)),
                           _mm256_and_si256(_mm256_cmpgt_epi8(s, _mm256_set1_epi8(0x5F)),
                                            _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7D), s)));
}

// Leads whose every code is affected: kStrictRow, and kStrictRowsFrom up
// (compared flipped by 0x80, as signed bytes).
TAVREN_AVX2 inline __m256i WholeRow(__m256i v, __m256i s) {
    return _mm256_or_si256(
        Eq(v, cp932::kStrictRow),
        _mm256_cmpgt_epi8(
            s, _mm256_set1_epi8(static_cast<char>((cp932::kStrictRowsFrom - 1) ^ 0x80))));
}

// Trails of row 0x81 whose characters are affected (cp932::kStrictTrails81).
TAVREN_AVX2 inline __m256i TrailIn81(__m256i n) {
    __m256i any = _mm256_setzero_si256();
    for (const unsigned char t : cp932::kStrictTrails81) any = _mm256_or_si256(any, Eq(n, t));
    return any;
}

// Sixty-four bytes at a time while more than that is left before `end`; every
// block begins at a character boundary. Returns where it stopped.
template <class Add>
TAVREN_AVX2 const unsigned char* ScanAvx2(Add& add, const unsigned char* p,
                                          const unsigned char* end) {
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    while (end - p > 64) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const std::uint64_t singles = Bits(_mm256_or_si256(Eq(v0, 0x5C), Eq(v0, 0x7E)),
                                           _mm256_or_si256(Eq(v1, 0x5C), Eq(v1, 0x7E)));
        const std::uint64_t high = Bits(v0, v1);
        if (high == 0) {
            for (std::uint64_t m = singles; m != 0; m &= m - 1) add(p[__builtin_ctzll(m)]);
            p += 64;
            continue;
        }
        const __m256i s0 = _mm256_xor_si256(v0, flip);
        const __m256i s1 = _mm256_xor_si256(v1, flip);
        const std::uint64_t capable = Bits(LeadCapable(s0), LeadCapable(s1));
        // In a run of lead-capable bytes that begins at a character boundary
        // the bytes are lead, trail, lead, ...: the leads lie at an even
        // distance from the run's start.
        constexpr std::uint64_t kEven = 0x5555555555555555ULL;
        const std::uint64_t starts = capable & ~(capable << 1);
        const std::uint64_t even_runs = capable & ~(capable + (starts & kEven));
        const std::uint64_t leads = (even_runs & kEven) | (capable & ~even_runs & ~kEven);
        const std::uint64_t trails = leads << 1;
        // Row 0x81 by the byte after each byte, as its trail.
        const __m256i n0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i n1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
        const std::uint64_t in81 =
            Bits(_mm256_and_si256(Eq(v0, cp932::kStrictLead81), TrailIn81(n0)),
                 _mm256_and_si256(Eq(v1, cp932::kStrictLead81), TrailIn81(n1)));
        const std::uint64_t rows = leads & (Bits(WholeRow(v0, s0), WholeRow(v1, s1)) | in81);
        const std::uint64_t hits = (singles & ~trails) | rows;
        for (std::uint64_t m = hits; m != 0; m &= m - 1) {
            const auto i = static_cast<unsigned>(__builtin_ctzll(m));
            add((leads >> i) & 1 ? static_cast<std::uint16_t>(p[i] << 8 | p[i + 1])
                                 : static_cast<std::uint16_t>(p[i]));
        }
        p += (leads >> 63) != 0 ? 65 : 64;
    }
    return p;
}

#endif

}  // namespace

bool Affected(std::uint16_t code) {
    return cp932::StrictlyChanged(code);
}

void Note(std::string_view text, cp932::CodeList& codes) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    while (p < end) {
        const bool pair = IsLeadByte(*p) && end - p >= 2;
        const auto code = static_cast<std::uint16_t>(pair ? *p << 8 | p[1] : *p);
        if (Affected(code)) codes.Add(code);
        p += pair ? 2 : 1;
    }
}

void Scanner::Feed(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    if (size == 0) return;
    if (pending_lead_ >= 0) {
        const auto code = static_cast<std::uint16_t>(pending_lead_ << 8 | *p);
        if (Affected(code)) findings_.AddStrictChar(code);
        pending_lead_ = -1;
        ++p;
    }
    ToFindings add{findings_};
#if defined(TAVREN_FINDINGS_AVX2)
    if (cp932::WideVectors()) p = ScanAvx2(add, p, end);
#endif
    p = ScanScalar(add, p, end, end);
    if (p < end) pending_lead_ = *p;
}

}  // namespace strict_sjis

}  // namespace tavren
