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
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/bytestreams.h"
#include "convert/convertjob.h"
#include "convert/cp932/cp932.h"
#include "convert/csv/csvlines.h"
#include "convert/csv/inputencoding.h"
#include "convert/findings/findings.h"
#include "convert/output/documentoutput.h"
#include "convert/xml/xmldocument.h"
#include "fuzz/fuzzcheck.h"
#include "fuzz/runchecks.h"

namespace {

using tavren::fuzz::Check;
using tavren::fuzz::CheckLookOut;
using tavren::fuzz::CheckRowFindings;
using tavren::fuzz::CheckUtf8Reading;
using tavren::fuzz::CheckWholeRun;
using tavren::fuzz::IconvToUtf8;
using tavren::fuzz::SameRowFindings;
using tavren::fuzz::ShapeKinds;
using tavren::fuzz::TakeName;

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
        const bool bad_typed = !tavren::IsXmlName(job.roottag) || !tavren::IsXmlName(job.linetag);
        const std::size_t kinds =
            ((bad_typed || job_found.bad_column_count != 0) ? 1u : 0u) + (lf_lines ? 1u : 0u) +
            (job_found.split_quotes.empty() ? 0u : 1u) + (job_found.extra_lines.empty() ? 0u : 1u) +
            (job_found.strict_chars.empty() ? 0u : 1u) + ShapeKinds(job, store);
        CheckWholeRun(job, in, read.status, 0, document, kinds);
    }
    return 0;
}
