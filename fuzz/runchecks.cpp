// SPDX-License-Identifier: MIT
// The checks of the whole-conversion fuzz target: what the writer notes
// against what the fields alone give, the look for strict readers on pieces
// of its own, a UTF-8 reading against its input, and whole runs through files.
#include "fuzz/runchecks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convertzuxml.h"
#include "convert/cp932/cp932.h"
#include "convert/csv/csvlines.h"
#include "convert/csv/inputencoding.h"
#include "convert/findings/findings.h"
#include "convert/output/documentoutput.h"
#include "convert/utf8.h"
#include "convert/xml/xmldocument.h"
#include "fuzz/fuzzcheck.h"

namespace tavren::fuzz {

// What the writer notes, compared kind by kind.
bool SameRowFindings(const tavren::Findings& a, const tavren::Findings& b) {
    return a.bad_column_count == b.bad_column_count && a.bad_columns == b.bad_columns &&
           a.split_quotes.first == b.split_quotes.first &&
           a.split_quotes.total == b.split_quotes.total &&
           a.extra_lines.first == b.extra_lines.first &&
           a.extra_lines.total == b.extra_lines.total && a.extra_values == b.extra_values;
}

namespace {

// The fields of a line as the job reads them.
std::vector<std::string> Fields(const tavren::ConvertJob& job, std::string_view line) {
    if (!job.quotes) return tavren::SplitFields(line);
    std::vector<std::string> fields;
    Check(tavren::SplitQuoted(line, fields));
    return fields;
}

bool StartsCutQuote(std::string_view v) {
    if (v.empty() || v[0] != '"') return false;
    // The quotes at its end, the opening one aside: an odd run closes it.
    const std::size_t last = v.find_last_not_of('"');
    const std::size_t run = last == std::string_view::npos ? v.size() - 1 : v.size() - 1 - last;
    return run % 2 == 0;
}

}  // namespace

// The row findings worked out from the fields alone: the columns of line 0
// that some row writes and whose names are not XML names, the values beyond
// line 0's names, and (without quotes) the values a quote begins but does not
// end.
void CheckRowFindings(const tavren::ConvertJob& job, const tavren::LineStore& store,
                      const tavren::Findings& found) {
    const auto lines = static_cast<std::size_t>(store.linecount);
    if (lines == 0) {
        // Only the typed names are written; their characters may still be
        // ones that the look-out notes.
        Check(found.bad_column_count == 0 && found.split_quotes.empty() &&
              found.extra_lines.empty());
        return;
    }
    const std::vector<std::string> head = Fields(job, store.csvline[0]);
    std::vector<bool> written(head.size(), false);
    std::size_t extra = 0;
    std::size_t extra_lines = 0;
    std::size_t cut_lines = 0;
    const bool line0_is_data = !job.header;
    if (line0_is_data && !job.quotes) {
        for (const auto& v : head) {
            if (StartsCutQuote(v)) {
                ++cut_lines;
                break;
            }
        }
    }
    for (std::size_t i = 1; i < lines; ++i) {
        const auto fields = Fields(job, store.csvline[i]);
        std::size_t beyond = 0;
        bool cut = false;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (!job.quotes && StartsCutQuote(fields[k])) cut = true;
            if (fields[k].empty()) continue;
            if (k < head.size()) {
                written[k] = true;
            } else {
                ++beyond;
            }
        }
        extra += beyond;
        extra_lines += beyond != 0 ? 1 : 0;
        cut_lines += cut ? 1 : 0;
    }
    std::vector<std::size_t> bad;
    if (job.header && lines > 1) {
        for (std::size_t k = 0; k < head.size(); ++k) {
            std::string utf8;
            Check(tavren::cp932::Decode(head[k], utf8));
            if (written[k] && !tavren::IsXmlName(utf8)) bad.push_back(k);
        }
    }
    Check(found.bad_column_count == bad.size());
    bad.resize(std::min(bad.size(), found.bad_columns.size()));
    Check(found.bad_columns == bad);
    Check(found.extra_values == extra && found.extra_lines.total == extra_lines);
    Check(found.split_quotes.total == cut_lines);
}

// The document shown to the look-out in pieces of its own, one byte at a time
// (a long document in pieces of an odd size, which cut two-byte characters as
// well): the characters found are the ones found on the writer's pieces.
void CheckLookOut(const std::string& document, const tavren::Findings& found) {
    tavren::Findings bytewise;
    tavren::strict_sjis::Scanner scanner(bytewise);
    const std::size_t piece = document.size() < (std::size_t{1} << 16) ? 1 : 4093;
    for (std::size_t at = 0; at < document.size(); at += piece) {
        scanner.Feed(document.data() + at, std::min(piece, document.size() - at));
    }
    Check(bytewise.strict_seen == found.strict_seen);
    Check(bytewise.strict_chars.first == found.strict_chars.first);
}

namespace {

void RemoveScratchDir();

// A scratch folder for whole runs, made once per process and removed when it
// ends (the name outlives the static objects, which go first).
const std::string& ScratchDir() {
    static const std::string& dir = *[] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        auto* templ = new std::string(std::string(base) + "/tavren-fuzz-XXXXXX");
        Check(mkdtemp(templ->data()) != nullptr);
        Check(std::atexit(RemoveScratchDir) == 0);
        return templ;
    }();
    return dir;
}

void RemoveScratchDir() {
    const std::string& dir = ScratchDir();
    ::unlink((dir + "/in.csv").c_str());
    ::unlink((dir + "/out.xml").c_str());
    ::rmdir(dir.c_str());
}

void WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(fd >= 0);
    Check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Check(fd >= 0);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

std::size_t CountLines(const std::string& text) {
    std::size_t n = 1;
    for (const char c : text) n += c == '\n' ? 1 : 0;
    return n;
}

}  // namespace

// Read as the input shows: when it reads as UTF-8, every stored line gives
// back the input's line (split here on its own), and the UTF-8 document is
// valid UTF-8.
void CheckUtf8Reading(const tavren::ConvertJob& job, std::string_view in) {
    tavren::LineStore store;
    const tavren::ReadResult r = tavren::ReadInputBytes(in, tavren::InputEncoding::Auto, store);
    if (r.status != tavren::ReadStatus::Ok || !store.reading.utf8) return;
    std::string_view text = in;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    const bool cr = in.find('\r') != std::string_view::npos;
    while (!text.empty()) {
        const std::size_t end = text.find(cr ? '\r' : '\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
        if (cr && !text.empty() && text[0] == '\n') text.remove_prefix(1);
    }
    Check(store.linecount == static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string utf8;
        Check(tavren::DecodeStored(store.csvline[i], true, utf8));
        Check(utf8 == lines[i]);
    }
    tavren::ConvertJob utf8_job = job;
    utf8_job.encoding = tavren::DocumentEncoding::Utf8;
    tavren::StringSink doc;
    if (tavren::WriteDocument(doc, utf8_job, store, nullptr) != tavren::WriteStatus::Ok) return;
    const auto* p = reinterpret_cast<const unsigned char*>(doc.bytes.data());
    const unsigned char* const end = p + doc.bytes.size();
    while (p < end) {
        std::uint32_t cp = 0;
        const std::size_t n = tavren::ReadUtf8(p, end, cp);
        Check(n != 0);
        p += n;
    }
}

// The kinds of warnings that the shapes of the rows give: most lines
// separated by tabs, rows that write no value, control characters that XML
// forbids, and a Latin letter, one to three half-width katakana and a Latin
// letter in a row.
std::size_t ShapeKinds(const tavren::ConvertJob& job, const tavren::LineStore& store) {
    std::size_t tab_lines = 0;
    std::size_t text_lines = 0;
    bool empty_row = false;
    bool control = false;
    bool look_alike = false;
    for (int i = 0; i < store.linecount; ++i) {
        const std::string_view line = store.csvline[static_cast<std::size_t>(i)];
        std::size_t tabs = 0;
        std::size_t commas = 0;
        bool controls = false;
        for (const char c : line) {
            tabs += c == '\t' ? 1u : 0u;
            commas += c == ',' ? 1u : 0u;
            const auto b = static_cast<unsigned char>(c);
            controls = controls || (b < 0x20 && b != '\t' && b != '\n' && b != '\r');
        }
        text_lines += line.empty() ? 0u : 1u;
        tab_lines += tabs > 0 && commas < tabs ? 1u : 0u;
        if (job.header && i == 0) continue;
        control = control || controls;
        std::vector<std::string> fields;
        if (job.quotes) {
            tavren::SplitQuoted(line, fields);
        } else {
            fields = tavren::SplitFields(line);
        }
        bool none = true;
        for (const auto& f : fields) none = none && f.empty();
        empty_row = empty_row || none;
        std::string utf8;
        Check(tavren::cp932::Decode(line, utf8));
        std::vector<std::uint32_t> cps;
        for (std::size_t at = 0; at < utf8.size();) {
            std::uint32_t cp = 0;
            const std::size_t n = tavren::ReadUtf8(
                reinterpret_cast<const unsigned char*>(utf8.data()) + at,
                reinterpret_cast<const unsigned char*>(utf8.data()) + utf8.size(), cp);
            Check(n != 0);
            cps.push_back(cp);
            at += n;
        }
        auto letter = [](std::uint32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
        auto kana = [](std::uint32_t c) { return c >= 0xFF61 && c <= 0xFF9F; };
        for (std::size_t a = 0; a < cps.size() && !look_alike; ++a) {
            if (!letter(cps[a])) continue;
            std::size_t b = a + 1;
            while (b < cps.size() && kana(cps[b])) ++b;
            look_alike = b - a - 1 >= 1 && b - a - 1 <= 3 && b < cps.size() && letter(cps[b]);
        }
    }
    return (tab_lines * 2 > text_lines ? 1u : 0u) + (empty_row ? 1u : 0u) + (control ? 1u : 0u) +
           (look_alike ? 1u : 0u);
}

// The whole run through files: what it reports and writes agrees with the
// document written here and with the findings expected of it.
void CheckWholeRun(tavren::ConvertJob job, std::string_view input, tavren::ReadStatus read,
                   std::size_t unclosed_line, const std::optional<std::string>& document,
                   std::size_t kinds) {
    job.csvpass = ScratchDir() + "/in.csv";
    job.xmlpass = ScratchDir() + "/out.xml";
    WriteFile(job.csvpass, input);
    static constexpr std::string_view kOld = "an older document\r\n";
    WriteFile(job.xmlpass, kOld);
    std::string text;
    std::optional<tavren::Outcome> outcome;
    tavren::ConvertZuXML(job, [&](const std::string& t, tavren::Outcome o) {
        Check(!outcome.has_value());
        text = t;
        outcome = o;
    });
    Check(outcome.has_value());
    const std::string written = ReadFile(job.xmlpass);
    const bool unchanged = written == kOld;
    using tavren::Outcome;
    if (job.roottag.empty() || job.linetag.empty()) {
        Check(*outcome == Outcome::MissingTag && unchanged);
        return;
    }
    if (!tavren::cp932::CanEncode(job.roottag) || !tavren::cp932::CanEncode(job.linetag)) {
        Check(*outcome == Outcome::UnencodableName && unchanged);
        return;
    }
    switch (read) {
        case tavren::ReadStatus::Ok:
            break;
        case tavren::ReadStatus::TooManyLines:
            Check(*outcome == Outcome::TooManyLines && unchanged);
            return;
        case tavren::ReadStatus::InvalidBytes:
            Check(*outcome == Outcome::InvalidInput && unchanged);
            return;
        case tavren::ReadStatus::Utf16:  // not from the reader of lines
            Check(false);
            return;
        case tavren::ReadStatus::ReadFailed:
        case tavren::ReadStatus::TooLarge:
            Check(false);
    }
    if (unclosed_line != 0) {
        Check(*outcome == Outcome::UnclosedQuote && unchanged);
        Check(text == std::string(tavren::msg::kUnclosedQuote) + "\n" + job.csvpass + "\n" +
                          std::to_string(unclosed_line) + "行目");
        return;
    }
    Check(document.has_value());
    if (job.strict && kinds != 0) {
        Check(*outcome == Outcome::NotWritten && unchanged);
        Check(text.rfind(std::string(tavren::msg::kNotWritten) + "\n", 0) == 0);
        Check(CountLines(text) == 1 + kinds);
        return;
    }
    Check(*outcome == Outcome::Completed && written == *document);
    Check(text.rfind(tavren::msg::kCompleted, 0) == 0 && CountLines(text) == 1 + kinds);
}

}  // namespace tavren::fuzz
