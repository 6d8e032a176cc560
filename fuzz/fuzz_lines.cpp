// SPDX-License-Identifier: MIT
// libFuzzer target over reading a CSV file into lines and the lines into
// values: the reader gives the same lines however its source hands the bytes
// over, each stored line is in canonical codes, and the values cut without
// and with quotes agree with each other and with the commas.
//
// Input layout: byte 0 holds switches (bit 0: use the 16-byte vector paths
// only); the rest is the CSV file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/bytestreams.h"
#include "convert/cp932/cp932.h"
#include "convert/csv/csvlines.h"
#include "fuzz/fuzzcheck.h"

namespace {

using tavren::fuzz::Check;

// The values of a line written back as a spreadsheet writes them: every one
// quoted, a quote inside doubled.
std::string Quoted(const std::vector<std::string>& values) {
    std::string line;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k != 0) line += ',';
        line += '"';
        for (const char c : values[k]) line.append(c == '"' ? 2 : 1, c);
        line += '"';
    }
    return line;
}

void CheckValues(std::string_view line) {
    const auto fields = tavren::SplitFields(line);
    std::size_t commas = 0;
    for (const char c : line) commas += c == ',' ? 1 : 0;
    Check(line.empty() ? fields.empty() : fields.size() == commas + 1);

    // Read with quotes: a line without quotes splits as without them; the
    // values written back as a spreadsheet writes them read the same.
    std::vector<std::string> quoted;
    const bool closed = tavren::SplitQuoted(line, quoted);
    if (line.find('"') == std::string_view::npos) Check(closed && quoted == fields);
    if (!closed) return;
    std::vector<std::string> reread;
    Check(tavren::SplitQuoted(Quoted(quoted), reread));
    Check(line.empty() ? reread.empty() : reread == quoted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto flags = data[0];
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    tavren::cp932::UseWideVectors((flags & 1) == 0);

    tavren::MemorySource whole(in);
    tavren::LineStore store;
    const tavren::ReadResult read = tavren::ReadCsvLines(whole, store);
    Check(store.linecount >= 0 && store.linecount <= tavren::kMaxLines);
    if (read.status == tavren::ReadStatus::InvalidBytes) {
        Check(read.line >= 1 && read.line <= store.linecount);
    }

    // One byte at a time: the same outcome and the same lines.
    tavren::MemorySource bytewise(in, 1);
    tavren::LineStore again;
    const tavren::ReadResult read_again = tavren::ReadCsvLines(bytewise, again);
    Check(read_again.status == read.status);
    if (read.status == tavren::ReadStatus::InvalidBytes) Check(read_again.line == read.line);
    if (read.status != tavren::ReadStatus::Ok) return 0;
    Check(again.linecount == store.linecount);

    // Whatever was read decodes as a whole; each stored line is in the codes
    // that iconv writes, so decoding and encoding it again gives it back.
    std::string text;
    Check(tavren::cp932::Decode(in, text));
    for (std::size_t i = 0; i < static_cast<std::size_t>(store.linecount); ++i) {
        const std::string_view line = store.csvline[i];
        Check(again.csvline[i] == line);
        std::string utf8;
        std::string encoded;
        Check(tavren::cp932::Decode(line, utf8));
        Check(tavren::cp932::Encode(utf8, encoded) && encoded == line);
        CheckValues(line);
    }
    return 0;
}
