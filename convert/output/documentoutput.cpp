// SPDX-License-Identifier: MIT
#include "convert/output/documentoutput.h"

#include <cerrno>
#include <optional>

#include "convert/cp932/cp932.h"
#include "convert/csv/inputencoding.h"

namespace tavren {

namespace {

// Passes the bytes on unchanged and shows them to the strict scan.
class ScanningSink final : public ByteSink {
  public:
    ScanningSink(ByteSink& next, Findings& findings) : next_(next), scanner_(findings) {}
    bool Write(const char* data, std::size_t size) override {
        scanner_.Feed(data, size);
        return next_.Write(data, size);
    }

  private:
    ByteSink& next_;
    strict_sjis::Scanner scanner_;
};

// Turns the code page 932 bytes into UTF-8 on their way.
class Utf8Sink final : public ByteSink {
  public:
    explicit Utf8Sink(ByteSink& next) : next_(next) {}
    bool Write(const char* data, std::size_t size) override {
        utf8_.clear();
        if (!decoder_.Feed(std::string_view(data, size), utf8_)) {
            // The writer gives only valid code page 932.
            errno = EILSEQ;
            return false;
        }
        return next_.Write(utf8_.data(), utf8_.size());
    }

  private:
    ByteSink& next_;
    cp932::Decoder decoder_;
    std::string utf8_;
};

// Adds the strict characters of UTF-8 text to `codes`.
void NoteTyped(const std::string& utf8, cp932::CodeList& codes) {
    std::string text;
    if (cp932::Encode(utf8, text)) strict_sjis::Note(text, codes);
}

// The strict characters of a document written as the input's check saw
// them: those of the typed names, of line 0 as written, then of the later
// lines in the order read. When a line with such characters also had values
// that were not written, the strict scan goes over the written bytes instead (in
// a second writing that keeps nothing).
void StrictFromInput(const ConvertJob& job, const LineStore& store, Findings& findings) {
    Findings::StrictFromInput& from = findings.strict_input;
    from.on = false;
    bool unsure = false;
    for (const std::size_t line : from.cut_lines) unsure = unsure || store.notes[line].met;
    if (unsure) {
        NullSink nothing;
        ScanningSink scanning(nothing, findings);
        WriteXmlDocument(scanning, job, store, nullptr);
        return;
    }
    const std::size_t lines = static_cast<std::size_t>(store.linecount);
    const bool rows = lines > 1 || (lines == 1 && !job.header);
    cp932::CodeList typed;
    if (WritesStylesheet(job)) NoteTyped(job.xslpass, typed);
    NoteTyped(job.roottag, typed);
    if (rows) NoteTyped(job.linetag, typed);
    const cp932::CodeList* const line0 = job.header ? &from.names : &store.strict_line0;
    const cp932::CodeList* const lists[] = {&typed, rows ? line0 : nullptr, &store.strict_rest};
    for (const cp932::CodeList* codes : lists) {
        if (codes == nullptr) continue;
        for (const std::uint16_t code : codes->order) findings.AddStrictChar(code);
    }
}

}  // namespace

WriteStatus WriteDocument(ByteSink& output, const ConvertJob& job, const LineStore& store,
                          Findings* findings, WorkThread* behind) {
    ByteSink* sink = &output;
    std::optional<Utf8Sink> utf8;
    std::optional<ScanningSink> scanning;
    std::optional<StoredUtf8Sink> stored_utf8;
    if (job.encoding == DocumentEncoding::Utf8) {
        sink = store.reading.utf8 ? static_cast<ByteSink*>(&stored_utf8.emplace(*sink))
                                  : &utf8.emplace(*sink);
    }
    const bool look = findings != nullptr && job.encoding == DocumentEncoding::ShiftJis;
    // The input's check found the characters already where it looked for them
    // (not for lines read with quotes).
    const bool from_input = look && store.noted_strict && !job.quotes;
    if (look && !from_input) sink = &scanning.emplace(*sink, *findings);
    // From a UTF-8 input, what code page 932 cannot hold becomes a reference
    // before the strict scan sees the bytes.
    std::optional<Findings> unasked;
    std::optional<ReferenceSink> references;
    if (store.reading.utf8 && job.encoding != DocumentEncoding::Utf8) {
        sink = &references.emplace(*sink, findings != nullptr ? *findings : unasked.emplace());
    }
    if (from_input) {
        findings->strict_input = {};
        findings->strict_input.on = true;
    }
    const WriteStatus status = WriteXmlDocument(*sink, job, store, findings, behind);
    if (from_input && status == WriteStatus::Ok) StrictFromInput(job, store, *findings);
    return status;
}

}  // namespace tavren
