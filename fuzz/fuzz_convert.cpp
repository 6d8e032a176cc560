// SPDX-License-Identifier: MIT
// libFuzzer target over the core's reading, splitting and writing.
//
// Input layout: byte 0 holds switches (bit 0 header, bit 1 stylesheet line,
// bit 2 read one byte at a time, bit 3 take the line element's name from the
// input, bit 4 use the 16-byte vector paths only, bits 5 to 7 all set and bit 2
// clear: repeat the first line until it is over 1 MiB long), then, with bit 3,
// a length byte and that many bytes of name; the rest is the CSV file. The
// repeated first line lets a small input reach the handling of very long first
// lines (many names, long names, empty names); it takes four bits so that only
// one random input in sixteen pays for such a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/cp932.h"
#include "convert/csvlines.h"
#include "convert/xmldocument.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const auto flags = static_cast<std::uint8_t>(in[0]);
    in.remove_prefix(1);

    tavren::ConvertJob job;
    job.header = (flags & 1) != 0;
    job.xslt = (flags & 2) != 0;
    if ((flags & 8) != 0 && !in.empty()) {
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::uint8_t>(in[0]), in.size() - 1);
        job.linetag = std::string(in.substr(1, n));
        in.remove_prefix(1 + n);
    }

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

    tavren::cp932::UseWideVectors((flags & 16) == 0);
    tavren::MemorySource source(in, (flags & 4) != 0 ? 1 : 0);
    tavren::LineStore store;
    const tavren::ReadResult read = tavren::ReadCsvLines(source, store);
    Check(store.linecount >= 0 && store.linecount <= tavren::kMaxLines);
    if (read.status == tavren::ReadStatus::InvalidBytes) {
        Check(read.line >= 1 && read.line <= store.linecount);
    }
    if (read.status != tavren::ReadStatus::Ok) return 0;

    // Whatever was read decodes as a whole; each stored line is in the codes
    // that iconv writes, so decoding and encoding it again gives it back.
    // A repeated first line is decoded with the whole but not taken apart
    // again: at over 1 MiB that would cost more than the run itself.
    std::string whole;
    Check(tavren::cp932::Decode(in, whole));
    for (int i = stretched.empty() ? 0 : 1; i < store.linecount; ++i) {
        const std::string_view line = store.csvline[static_cast<std::size_t>(i)];
        std::string text;
        std::string again;
        Check(tavren::cp932::Decode(line, text));
        Check(tavren::cp932::Encode(text, again) && again == line);
        const auto fields = tavren::SplitFields(line);
        std::size_t commas = 0;
        for (const char c : line) commas += c == ',' ? 1 : 0;
        Check(line.empty() ? fields.empty() : fields.size() == commas + 1);
    }

    tavren::StringSink sink;
    const tavren::WriteStatus written = tavren::WriteXmlDocument(sink, job, store);
    const bool name_fits = tavren::cp932::CanEncode(job.linetag);
    Check((written == tavren::WriteStatus::Ok) ==
          (name_fits || store.linecount == 0 || (store.linecount == 1 && job.header)));
    if (written == tavren::WriteStatus::Ok) {
        // The document is code page 932 throughout and ends with the root's line.
        std::string text;
        Check(tavren::cp932::Decode(sink.bytes, text));
        Check(sink.bytes.size() >= 9 &&
              sink.bytes.compare(sink.bytes.size() - 9, 9, "</root>\r\n") == 0);
    }
    return 0;
}
