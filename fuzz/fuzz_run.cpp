// SPDX-License-Identifier: MIT
// libFuzzer target over whole conversions: the document in each encoding,
// written with the look-out and without it, the findings that the warnings
// tell, and whole runs through files against the document written here.
//
// Input layout: byte 0 holds switches (bit 0 header, bit 1 stylesheet line,
// bit 2 read one byte at a time, bit 3 take the line element's name from the
// input, bit 4 use the 16-byte vector paths only, bits 5 to 7 all set and bit 2
// clear: repeat the first line until it is over 1 MiB long). Byte 1 holds
// options (bits 0 and 1 the encoding: 0 shift-jis, 1 windows-31j, 2 and 3
// utf-8; bit 2 read quotes; bit 3 run the whole conversion through files as
// well, unless the first line is repeated; bit 4 with that, strict; bit 5 take
// the root element's name from the input). Then, with bit 3 of byte 0, a length
// byte and that many bytes of line name; with bit 5 of byte 1, a length byte
// and that many bytes of root name; the rest is the CSV file. The repeated
// first line lets a small input reach the handling of very long first lines
// (many names, long names, empty names); it takes four bits so that only one
// random input in sixteen pays for such a line.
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

namespace {

using tavren::fuzz::Check;
using tavren::fuzz::IconvToUtf8;
using tavren::fuzz::TakeName;

// What the writer notes, compared kind by kind.
bool SameRowFindings(const tavren::Findings& a, const tavren::Findings& b) {
    return a.bad_column_count == b.bad_column_count && a.bad_columns == b.bad_columns &&
           a.split_quotes.first == b.split_quotes.first &&
           a.split_quotes.total == b.split_quotes.total &&
           a.extra_lines.first == b.extra_lines.first &&
           a.extra_lines.total == b.extra_lines.total && a.extra_values == b.extra_values;
}

// The fields of line i as the job reads them.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const auto flags = static_cast<std::uint8_t>(in[0]);
    const auto options = static_cast<std::uint8_t>(in[1]);
    in.remove_prefix(2);

    tavren::ConvertJob job;
    job.header = (flags & 1) != 0;
    job.xslt = (flags & 2) != 0;
    if ((flags & 8) != 0) job.linetag = TakeName(in);
    if ((options & 32) != 0) job.roottag = TakeName(in);
    const int encoding = options & 3;
    job.encoding = encoding == 0   ? tavren::DocumentEncoding::ShiftJis
                   : encoding == 1 ? tavren::DocumentEncoding::Windows31j
                                   : tavren::DocumentEncoding::Utf8;
    job.quotes = (options & 4) != 0;
    job.strict = (options & 16) != 0;

    std::string stretched;
    if ((flags & 0xE4) == 0xE0) {
        const std::size_t cr = in.find('\r');
        const std::string_view first = in.substr(0, cr);
        if (!first.empty()) {
            stretched.assign(first);
            while (stretched.size() <= (std::size_t{1} << 20)) stretched.append(stretched);
            if (cr != std::string_view::npos) stretched.append(in.substr(cr));
            in = stretched;
        }
    }

    // A repeated first line makes no whole run: its document, written a few
    // times here already, would be written twice more.
    const bool whole_run = (options & 8) != 0 && stretched.empty();

    tavren::cp932::UseWideVectors((flags & 16) == 0);
    if (stretched.empty()) CheckUtf8Reading(job, in);
    tavren::MemorySource source(in, (flags & 4) != 0 ? 1 : 0);
    tavren::LineStore store;
    // Read as code page 932, with LF line ends where the input holds no CR, as
    // the run is told to.
    job.input_encoding = tavren::InputEncoding::Cp932;
    const bool lf_lines =
        in.find('\r') == std::string_view::npos && in.find('\n') != std::string_view::npos;
    const tavren::ReadResult read =
        tavren::ReadCsvLines(source, store, tavren::Noting::None,
                             lf_lines ? tavren::LineEnds::Lf : tavren::LineEnds::CrOrCrLf);
    Check(store.linecount >= 0 && store.linecount <= tavren::kMaxLines);
    if (read.status == tavren::ReadStatus::InvalidBytes) {
        Check(read.line >= 1 && read.line <= store.linecount);
    }
    if (read.status != tavren::ReadStatus::Ok) {
        if (whole_run) CheckWholeRun(job, in, read.status, 0, std::nullopt, 0);
        return 0;
    }

    // The first line a quoted value leaves open, and whether any line holds a
    // quote. A repeated first line is not taken apart again: at over 1 MiB
    // that would cost more than the run itself.
    std::size_t unclosed_line = 0;
    bool any_quote = false;
    if (!stretched.empty()) {
        // A repeated first line is split with quotes only when the job reads them.
        std::vector<std::string> ignored;
        any_quote = store.csvline[0].find('"') != std::string_view::npos;
        if (job.quotes && !tavren::SplitQuoted(store.csvline[0], ignored)) unclosed_line = 1;
    }
    for (int i = stretched.empty() ? 0 : 1; i < store.linecount; ++i) {
        const std::string_view line = store.csvline[static_cast<std::size_t>(i)];
        std::vector<std::string> quoted;
        any_quote = any_quote || line.find('"') != std::string_view::npos;
        if (!tavren::SplitQuoted(line, quoted) && unclosed_line == 0) {
            unclosed_line = static_cast<std::size_t>(i) + 1;
        }
    }
    if (job.quotes && unclosed_line != 0) {
        // The writer's quoted rows take checked lines only, as a run does.
        if (whole_run) CheckWholeRun(job, in, read.status, unclosed_line, std::nullopt, 0);
        return 0;
    }

    // The document in code page 932 with the look-out and without it.
    tavren::ConvertJob sjis = job;
    sjis.encoding = tavren::DocumentEncoding::ShiftJis;
    tavren::StringSink sink;
    tavren::Findings found;
    const tavren::WriteStatus written = tavren::WriteDocument(sink, sjis, store, &found);
    const bool name_fits =
        tavren::cp932::CanEncode(job.linetag) && tavren::cp932::CanEncode(job.roottag);
    Check((written == tavren::WriteStatus::Ok) ==
          (name_fits || (store.linecount == 0 && tavren::cp932::CanEncode(job.roottag)) ||
           (store.linecount == 1 && job.header && tavren::cp932::CanEncode(job.roottag))));
    if (written != tavren::WriteStatus::Ok) {
        if (whole_run) CheckWholeRun(job, in, read.status, 0, std::nullopt, 0);
        return 0;
    }
    // The document is code page 932 throughout and ends with the root's line.
    std::string text;
    Check(tavren::cp932::Decode(sink.bytes, text));
    std::string root;
    Check(tavren::cp932::Encode(job.roottag, root));
    const std::string root_end = "</" + root + ">\r\n";
    Check(sink.bytes.size() >= root_end.size() &&
          sink.bytes.compare(sink.bytes.size() - root_end.size(), root_end.size(), root_end) == 0);
    Check(sink.bytes.rfind(tavren::kXmlDeclaration, 0) == 0);

    // Looking changes no byte; the look-out finds the same in any pieces.
    tavren::StringSink plain;
    Check(tavren::WriteDocument(plain, sjis, store, nullptr) == tavren::WriteStatus::Ok);
    Check(plain.bytes == sink.bytes);
    CheckLookOut(sink.bytes, found);
    if (stretched.empty()) CheckRowFindings(job, store, found);

    // Quotes read on lines that hold none: the same document, the same findings.
    if (job.quotes && !any_quote) {
        tavren::ConvertJob unquoted = sjis;
        unquoted.quotes = false;
        tavren::StringSink other;
        tavren::Findings other_found;
        Check(tavren::WriteDocument(other, unquoted, store, &other_found) ==
              tavren::WriteStatus::Ok);
        Check(other.bytes == sink.bytes && SameRowFindings(other_found, found) &&
              other_found.strict_seen == found.strict_seen);
    }

    // The other encodings: the same document under another declaration,
    // transcoded into UTF-8 as the system's iconv does it; no look-out.
    std::string document = sink.bytes;
    tavren::Findings job_found = found;
    if (job.encoding != tavren::DocumentEncoding::ShiftJis) {
        tavren::StringSink encoded;
        tavren::Findings encoded_found;
        Check(tavren::WriteDocument(encoded, job, store, &encoded_found) ==
              tavren::WriteStatus::Ok);
        Check(SameRowFindings(encoded_found, found) && encoded_found.strict_chars.empty());
        std::string expected(tavren::XmlDeclaration(job.encoding));
        expected.append(sink.bytes, tavren::kXmlDeclaration.size());
        if (job.encoding == tavren::DocumentEncoding::Utf8) {
            const auto utf8 = IconvToUtf8(expected);
            Check(utf8.has_value() && encoded.bytes == *utf8);
        } else {
            Check(encoded.bytes == expected);
        }
        document = std::move(encoded.bytes);
        job_found = std::move(encoded_found);
    }

    if (whole_run) {
        const bool lf_only =
            in.find('\r') == std::string_view::npos && in.find('\n') != std::string_view::npos;
        const bool bad_typed = !tavren::IsXmlName(job.roottag) || !tavren::IsXmlName(job.linetag);
        const std::size_t kinds =
            ((bad_typed || job_found.bad_column_count != 0) ? 1u : 0u) + (lf_only ? 1u : 0u) +
            (job_found.split_quotes.empty() ? 0u : 1u) + (job_found.extra_lines.empty() ? 0u : 1u) +
            (job_found.strict_chars.empty() ? 0u : 1u) + ShapeKinds(job, store);
        CheckWholeRun(job, in, read.status, 0, document, kinds);
    }
    return 0;
}
