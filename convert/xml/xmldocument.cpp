// SPDX-License-Identifier: MIT
#include "convert/xml/xmldocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/cp932/cp932.h"
#include "convert/csv/inputencoding.h"
#include "convert/xml/documentwriter.h"
#include "convert/xml/escape.h"
#include "convert/xml/fieldtags.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavren {

namespace {

using detail::ColumnTags;
using detail::DocumentWriter;
using detail::FieldTag;
using detail::kCloseAfter;
using detail::kCloseBefore;
using detail::kOpenAfter;
using detail::kOpenBefore;

// Notes, for the warnings, what one document's field lines hold: names that
// are not XML names (each checked when its column is first written, and the
// strict characters in it when they come from the input's
// check), values that a quote begins but does not end, and non-empty values
// beyond line 0's names. The line is set before each row. With the reader's
// notes, a line's written values need to be shown to it only while names are
// left to check or when the line holds a quote.
class RowFindings {
  public:
    RowFindings(Findings& f, const LineStore& store)
        : f_(f),
          notes_(store.noted_values ? &store.notes : nullptr),
          utf8_input_(store.reading.utf8) {}
    void StartLine(std::size_t line_from_1) {
        line_ = line_from_1;
        split_noted_ = false;
    }
    bool LooksAtValues() const {
        return notes_ == nullptr || unchecked_ != 0 || (*notes_)[line_ - 1].quote;
    }
    // A written value [begin, end) of column k, under `name` (empty for the
    // numbered form).
    void Written(std::size_t k, const char* begin, const char* end, std::string_view name) {
        if (CutQuotedValue(begin, end)) NoteSplit();
        if (!named_) return;
        if (k >= checked_.size()) checked_.resize(std::max(k + 1, checked_.size() * 2), 0);
        if (checked_[k] == 0) {
            checked_[k] = 1;
            --unchecked_;
            if (!IsXmlNameStored(name, utf8_input_)) f_.AddBadColumn(k);
            if (f_.strict_input.on) strict_sjis::Note(name, f_.strict_input.names);
        }
    }
    // The fields [p, end) beyond line 0's last name, of the line that begins
    // at `line`.
    void Beyond(const char* line, const char* p, const char* end);
    // Whether line 0 gives the names, of `columns` columns.
    void SetNamed(bool named, std::size_t columns) {
        named_ = named;
        unchecked_ = named ? columns : 0;
    }
    void NoteSplit() {
        if (!split_noted_) f_.split_quotes.Add(line_);
        split_noted_ = true;
    }
    void NoteBeyond(std::size_t values) {
        if (values == 0) return;
        f_.extra_lines.Add(line_);
        f_.extra_values += values;
    }

  private:
    Findings& f_;
    const std::array<cp932::LineNotes, kMaxLines>* notes_;  // the reader's, when it took them
    std::size_t line_ = 0;
    bool utf8_input_;
    std::size_t unchecked_ = 0;  // columns whose names have not been checked
    bool split_noted_ = false;
    bool named_ = false;
    std::vector<std::uint8_t> checked_;  // per column: its name has been checked
};

#if defined(__x86_64__) || defined(__i386__)
// Passes over runs of commas 128 bytes at a time; stops at or before the first
// byte that is not a comma, with fewer than 128 bytes left at most.
__attribute__((target("avx2"))) const char* SkipCommaBlocks(const char* p, const char* end) {
    const __m256i comma = _mm256_set1_epi8(',');
    for (; end - p >= 128; p += 128) {
        const auto* v = reinterpret_cast<const __m256i*>(p);
        const __m256i other =
            _mm256_or_si256(_mm256_or_si256(_mm256_xor_si256(_mm256_loadu_si256(v), comma),
                                            _mm256_xor_si256(_mm256_loadu_si256(v + 1), comma)),
                            _mm256_or_si256(_mm256_xor_si256(_mm256_loadu_si256(v + 2), comma),
                                            _mm256_xor_si256(_mm256_loadu_si256(v + 3), comma)));
        if (!_mm256_testz_si256(other, other)) break;
    }
    return p;
}
#endif

// The first byte at or after `p` that is not a comma, or `end`.
const char* SkipCommas(const char* p, const char* end) {
#if defined(__x86_64__) || defined(__i386__)
    if (cp932::WideVectors()) p = SkipCommaBlocks(p, end);
#endif
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto other =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma))) ^ 0xFFFFu;
        if (other != 0) return p + __builtin_ctz(other);
    }
#endif
    while (p < end && *p == ',') ++p;
    return p;
}

void RowFindings::Beyond(const char* line, const char* p, const char* end) {
    const cp932::LineNotes* const notes = notes_ != nullptr ? &(*notes_)[line_ - 1] : nullptr;
    std::size_t values = 0;
    if (notes != nullptr && !notes->quote) {
        // The reader counted the line's values; with no quote in the line, none
        // of them is cut at a comma.
        std::size_t written = 0;
        bool quote = false;
        cp932::CountValues(std::string_view(line, static_cast<std::size_t>(p - line)), 0, written,
                           quote);
        values = notes->values - std::min(written, notes->values);
    } else {
        while (true) {
            p = SkipCommas(p, end);
            if (p == end) break;
            const void* comma = std::memchr(p, ',', static_cast<std::size_t>(end - p));
            const char* const stop = comma == nullptr ? end : static_cast<const char*>(comma);
            ++values;
            if (CutQuotedValue(p, stop)) NoteSplit();
            p = stop;
        }
    }
    // The strict characters that the reader found in the line may be in
    // the values left out.
    if (values != 0 && notes != nullptr && f_.strict_input.on) {
        f_.strict_input.cut_lines.push_back(line_ - 1);
    }
    NoteBeyond(values);
}

// The field lines of one line: field k under the tag of column k. Fields
// beyond line 0's last are dropped; empty values are left out unless
// `with_empty` (line 0's own block).
bool FieldLines(DocumentWriter& w, const ColumnTags& columns, std::string_view line,
                bool with_empty, RowFindings* found) {
    if (line.empty()) return true;
    const bool named = columns.named();
    const bool look = found != nullptr && found->LooksAtValues();
    FieldCursor names(columns.line0());  // used only when the names were not kept
    std::string_view name;
    const char* p = line.data();
    const char* const end = p + line.size();
    for (std::size_t k = 0; k < columns.count(); ++k) {
        if (named && !columns.kept()) names.Next(name);
        const bool empty = p == end || *p == ',';
        if (!empty || with_empty) {
            char number[ColumnTags::kNumberSize];
            const std::string_view tag = columns.kept() ? columns.Tag(k)
                                         : named        ? std::string_view()
                                                        : ColumnTags::Number(k, number);
            // Short tags go straight into the buffer; a long one (only a name
            // from line 0 can be long) goes through the checked writes.
            const bool direct =
                (!named || columns.kept()) && tag.size() < DocumentWriter::kMostReserved;
            const FieldTag field_tag{direct, tag, columns.kept() ? std::string_view() : name};
            if (!field_tag.Write(w, kOpenBefore, kOpenAfter)) return false;
            // The value, up to the next comma.
            const char* const value = p;
            p = w.Escaped(p, end, true);
            if (p == nullptr) return false;
            if (look) {
                found->Written(k, value, p,
                               named ? (columns.kept() ? tag : name) : std::string_view());
            }
            if (!field_tag.Write(w, kCloseBefore, kCloseAfter)) return false;
        }
        if (p == end) break;
        ++p;  // the comma
    }
    if (found != nullptr && p < end) found->Beyond(line.data(), p, end);
    return !w.failed();
}

bool OpenLine(DocumentWriter& w, const ConvertJob& job) {
    return w.Raw("<", 1) && w.Text(job.linetag) && w.Raw(">", 1) && w.EndLine();
}

bool CloseLine(DocumentWriter& w, const ConvertJob& job) {
    return w.Raw("</", 2) && w.Text(job.linetag) && w.Raw(">", 1) && w.EndLine() && w.EndLine();
}

// The row blocks of the document, each between OpenLine and CloseLine: when
// line 0 is data (not names), it comes first in a block of its own
// (`line0_block()`), then each line i from 1 while `has_line(i)` in the
// block of `row(i)`. `lone`: line 0 is the only line.
template <class HasLine, class Line0Block, class Row>
bool RowBlocks(DocumentWriter& w, const ConvertJob& job, bool lone, HasLine has_line,
               Line0Block line0_block, Row row) {
    bool ok = true;
    if (lone && !job.header) ok = OpenLine(w, job) && line0_block() && CloseLine(w, job);
    for (std::size_t i = 1; ok && has_line(i); ++i) {
        ok = OpenLine(w, job);
        if (ok && i == 1 && !job.header) {
            ok = line0_block() && CloseLine(w, job) && OpenLine(w, job);
        }
        ok = ok && row(i) && CloseLine(w, job);
    }
    return ok;
}

// The rows of the document with every line read as a spreadsheet writes it
// (the job's quotes option); the lines' quotes were checked beforehand.
bool QuotedRows(DocumentWriter& w, const ConvertJob& job, const LineStore& store,
                Findings* findings) {
    const auto lines = static_cast<std::size_t>(store.linecount);
    const std::string_view line0 = lines > 0 ? store.csvline[0] : std::string_view();
    // Line 0's names are walked beside each row's values, never held all at
    // once: a line may have millions of fields.
    std::size_t columns = 0;
    std::string field;
    for (QuotedCursor head(line0); head.Next(field);) ++columns;
    std::vector<std::uint8_t> checked(columns, 0);
    std::string value;
    std::string name;
    std::string tag;
    auto block = [&](std::string_view row, bool named, bool with_empty, std::size_t line) {
        QuotedCursor values(row);
        QuotedCursor names(line0);
        std::size_t beyond = 0;
        for (std::size_t k = 0; values.Next(value); ++k) {
            if (k >= columns) {
                beyond += value.empty() ? 0u : 1u;
                continue;
            }
            if (named) names.Next(name);  // in step with the values
            if (value.empty() && !with_empty) continue;
            if (named && findings != nullptr && checked[k] == 0) {
                checked[k] = 1;
                if (!IsXmlNameStored(name, store.reading.utf8)) findings->AddBadColumn(k);
            }
            tag = named ? EscapeItem(name) : "td" + std::to_string(k + 1);
            if (!(w.Raw(kOpenBefore) && w.Raw(tag) && w.Raw(kOpenAfter) && w.Escaped(value) &&
                  w.Raw(kCloseBefore) && w.Raw(tag) && w.Raw(kCloseAfter))) {
                return false;
            }
        }
        if (findings != nullptr && beyond != 0) {
            findings->extra_lines.Add(line);
            findings->extra_values += beyond;
        }
        return true;
    };
    return RowBlocks(
        w, job, lines == 1, [lines](std::size_t i) { return i < lines; },
        [&] { return block(line0, false, true, 1); },
        [&](std::size_t i) { return block(store.csvline[i], job.header, false, i + 1); });
}

}  // namespace

std::string_view XmlDeclaration(DocumentEncoding encoding) {
    switch (encoding) {
        case DocumentEncoding::ShiftJis:
            break;
        case DocumentEncoding::Windows31j:
            return R"(<?xml version= "1.0" encoding="windows-31j" standalone="no"?>)";
        case DocumentEncoding::Utf8:
            return R"(<?xml version= "1.0" encoding="UTF-8" standalone="no"?>)";
    }
    return kXmlDeclaration;
}

WriteStatus WriteXmlDocument(ByteSink& output, const ConvertJob& job, const LineStore& store,
                             Findings* findings, WorkThread* behind) {
    DocumentWriter w(output, behind);
    // Whether line i is there, waiting for it while lines are still being read.
    LineFeed* const feed = store.feed;
    auto has_line = [&store, feed](std::size_t i) {
        return feed != nullptr ? feed->Wait(static_cast<int>(i))
                               : i < static_cast<std::size_t>(store.linecount);
    };
    const bool any = has_line(0);
    const bool several = any && has_line(1);
    const std::string_view line0 = any ? store.csvline[0] : std::string_view();

    bool ok = w.Raw(XmlDeclaration(job.encoding)) && w.EndLine();
    if (ok && WritesStylesheet(job)) {
        ok = w.Raw(R"(<?xml-stylesheet type="text/xsl" href=")") && w.Text(job.xslpass) &&
             w.Raw(R"(" ?>)") && w.EndLine();
    }
    ok = ok && w.EndLine() && w.Raw("<", 1) && w.Text(job.roottag) && w.Raw(">", 1) &&
         w.EndLine() && w.EndLine();
    if (ok && job.quotes) {
        // Quoted lines are taken whole, once reading has ended.
        if (feed != nullptr && !feed->WaitEnd()) return w.Abandon();
        ok = QuotedRows(w, job, store, findings);
        ok = ok && w.Raw("</", 2) && w.Text(job.roottag) && w.Raw(">", 1) && w.EndLine() &&
             w.Finish();
        return ok ? WriteStatus::Ok : w.status();
    }

    std::optional<RowFindings> found;
    if (findings != nullptr) found.emplace(*findings, store);
    RowFindings* const rows = found ? &*found : nullptr;

    // Line 0 in the numbered form: every field, empty ones included.
    const ColumnTags columns(line0, job.header && several);
    auto first_line_block = [&]() {
        if (rows != nullptr) rows->StartLine(1);
        return FieldLines(w, columns, line0, true, rows);
    };

    if (rows != nullptr) rows->SetNamed(columns.named(), columns.count());
    ok = ok && RowBlocks(w, job, any && !several, has_line, first_line_block, [&](std::size_t i) {
             if (rows != nullptr) rows->StartLine(i + 1);
             return FieldLines(w, columns, store.csvline[i], false, rows);
         });
    if (ok && feed != nullptr && !feed->WaitEnd()) return w.Abandon();
    ok = ok && w.Raw("</", 2) && w.Text(job.roottag) && w.Raw(">", 1) && w.EndLine() && w.Finish();
    return ok ? WriteStatus::Ok : w.status();
}

}  // namespace tavren
