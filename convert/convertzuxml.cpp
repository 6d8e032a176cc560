// SPDX-License-Identifier: MIT
#include "convert/convertzuxml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/cp932.h"
#include "convert/csvlines.h"
#include "convert/documentoutput.h"
#include "convert/findings.h"
#include "convert/outputfile.h"
#include "convert/systemreason.h"
#include "convert/xmldocument.h"

namespace tavren {

namespace {

struct Report {
    std::string text;
    Outcome outcome = Outcome::Completed;
};

Report Make(Outcome outcome, std::string_view first, const std::string& path = {},
            const std::string& detail = {}) {
    std::string text(first);
    if (!path.empty()) text.append("\n").append(path);
    if (!detail.empty()) text.append("\n").append(detail);
    return {std::move(text), outcome};
}

Report InputUnreadable(const std::string& path, int err) {
    return Make(Outcome::InputUnreadable, msg::kInputUnreadable, path,
                err ? SystemReason(err) : "");
}

Report OutputUnwritable(const std::string& path, int err) {
    return Make(Outcome::OutputUnwritable, msg::kOutputUnwritable, path,
                err ? SystemReason(err) : "");
}

// The report of an exception met while the document was written or put in
// place; the temporary file is discarded. Called inside a catch handler.
Report OutputException(const ConvertJob& job, OutputFile& out) {
    out.Discard();
    return Make(Outcome::OutputUnwritable, msg::kOutputUnwritable, job.xmlpass,
                ExceptionReason(std::current_exception()));
}

bool ReadsStandardInput(const ConvertJob& job) {
    return job.command_line && job.csvpass == "-";
}

bool WritesStandardOutput(const ConvertJob& job) {
    return job.command_line && job.xmlpass == "-";
}

// The completion message, with the warnings after it.
Report Completed(const ConvertJob& job, const Findings* findings) {
    std::string text(msg::kCompleted);
    if (findings != nullptr && findings->Any()) {
        text.append("\n").append(findings->Text(job.command_line));
    }
    return {std::move(text), Outcome::Completed};
}

// What the reader notes for the warnings while it checks the input: the
// values, and the characters that strict readers refuse or change when the
// document is declared "shift-jis"; nothing when there are no warnings to give
// or the lines are read with quotes (they are split again for writing).
Noting NotingFor(const ConvertJob& job) {
    if (!(job.findings || job.strict) || job.quotes) return Noting::None;
    return job.encoding == DocumentEncoding::ShiftJis ? Noting::ValuesAndStrictChars
                                                      : Noting::Values;
}

// Opens the input: its descriptor, or -1 with a report.
int OpenInput(const ConvertJob& job, std::optional<Report>& failure) {
    if (ReadsStandardInput(job)) return 0;
    const int fd = ::open(job.csvpass.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) failure = InputUnreadable(job.csvpass, errno);
    return fd;
}

// Reads and closes the opened input, noting what `noting` says; a report only
// when that failed.
std::optional<Report> ReadOpened(const ConvertJob& job, int fd, LineStore& store, Noting noting) {
    const bool standard_input = ReadsStandardInput(job);
    ReadResult result;
    try {
        FdSource source(fd);
        result = ReadCsvLines(source, store, noting);
    } catch (...) {
        if (!standard_input) ::close(fd);
        return Make(Outcome::InputUnreadable, msg::kInputUnreadable, job.csvpass,
                    ExceptionReason(std::current_exception()));
    }
    if (!standard_input) ::close(fd);
    switch (result.status) {
        case ReadStatus::Ok:
            return std::nullopt;
        case ReadStatus::TooManyLines:
            return Make(Outcome::TooManyLines, msg::kTooManyLines, job.csvpass);
        case ReadStatus::InvalidBytes:
            return Make(Outcome::InvalidInput, msg::kInvalidInput, job.csvpass,
                        std::to_string(result.line) + "行目");
        case ReadStatus::ReadFailed:
            break;
    }
    return InputUnreadable(job.csvpass, result.error);
}

// The report of a --strict run whose document would need warnings.
Report NotWritten(const ConvertJob& job, const LineStore& store, Findings& findings);

// Whether the document needs warnings, found by a run that writes nothing.
bool WarnsWithoutWriting(const ConvertJob& job, const LineStore& store, Findings& findings) {
    NullSink nothing;
    WriteDocument(nothing, job, store, &findings);
    return findings.Any();
}

// Writes the document to a temporary file and puts it in the output's place.
// With --strict, `before` holds what was found before writing, and a document
// that needs warnings is not put in place: the output stays as it was. Where
// the output could not be kept so, or is not there to be written, a run that
// writes nothing tells first whether there are warnings.
Report WriteOutput(const ConvertJob& job, const LineStore& store, Findings* findings,
                   const Findings* before) {
    OutputFile out;
    try {
        const bool opened = out.Open(job.xmlpass);
        if (before != nullptr && (!opened || !out.KeepsTargetOnDiscard())) {
            if (WarnsWithoutWriting(job, store, *findings)) {
                out.Discard();
                return NotWritten(job, store, *findings);
            }
            findings = nullptr;
            before = nullptr;
        }
        if (!opened) return OutputUnwritable(job.xmlpass, out.error());
        switch (WriteDocument(out, job, store, findings)) {
            case WriteStatus::Ok:
                break;
            case WriteStatus::Unencodable:
                // Names were checked beforehand and values come from CP932.
                out.Discard();
                return Make(Outcome::UnencodableName, msg::kUnencodableName);
            case WriteStatus::Stopped:  // only with lines read on another thread
            case WriteStatus::SinkFailed:
                out.Discard();
                if (before != nullptr) {
                    Findings again = *before;
                    if (WarnsWithoutWriting(job, store, again))
                        return NotWritten(job, store, again);
                }
                return OutputUnwritable(job.xmlpass, out.error());
        }
        if (before != nullptr && findings->Any()) {
            out.Discard();
            return NotWritten(job, store, *findings);
        }
        if (!out.Commit()) return OutputUnwritable(job.xmlpass, out.error());
    } catch (...) {
        return OutputException(job, out);
    }
    return Make(Outcome::Completed, msg::kCompleted);
}

// Writes the document to a temporary file of `out`, not yet in the output's
// place; a report only when that failed (the temporary file then discarded).
std::optional<Report> WriteTemporary(const ConvertJob& job, const LineStore& store,
                                     Findings* findings, OutputFile& out) {
    try {
        if (!out.Open(job.xmlpass)) return OutputUnwritable(job.xmlpass, out.error());
        if (!out.KeepsTargetOnDiscard() && store.feed != nullptr && !store.feed->WaitEnd()) {
            // A device, a pipe or a file made through a link that pointed
            // nowhere takes nothing from an input that fails.
            out.Discard();
            return Make(Outcome::OutputUnwritable, msg::kOutputUnwritable, job.xmlpass);
        }
        switch (WriteDocument(out, job, store, findings)) {
            case WriteStatus::Ok:
                return std::nullopt;
            case WriteStatus::Unencodable:
                // Names were checked beforehand and values come from CP932.
                out.Discard();
                return Make(Outcome::UnencodableName, msg::kUnencodableName);
            case WriteStatus::Stopped:
                // Reading failed on its own thread; its report is the one given.
                out.Discard();
                return Make(Outcome::OutputUnwritable, msg::kOutputUnwritable, job.xmlpass);
            case WriteStatus::SinkFailed:
                break;
        }
        out.Discard();
        return OutputUnwritable(job.xmlpass, out.error());
    } catch (...) {
        return OutputException(job, out);
    }
}

// Puts the written document in the output's place.
Report CommitOutput(const ConvertJob& job, OutputFile& out) {
    try {
        if (!out.Commit()) return OutputUnwritable(job.xmlpass, out.error());
    } catch (...) {
        return OutputException(job, out);
    }
    return Make(Outcome::Completed, msg::kCompleted);
}

// The typed names that are not XML names, as the warnings name them.
void CheckTypedNames(const ConvertJob& job, Findings& findings) {
    if (!IsXmlName(job.roottag)) {
        findings.typed_names.Add({job.roottag, job.command_line ? "--root" : "ルートタグ名"});
    }
    if (!IsXmlName(job.linetag)) {
        findings.typed_names.Add({job.linetag, job.command_line ? "--line" : "各行のタグ名"});
    }
}

// With quotes read, the first line (counted from 1) that ends inside a quoted
// value, or 0.
std::size_t UnclosedQuoteLine(const LineStore& store) {
    std::vector<std::string> fields;
    for (int i = 0; i < store.linecount; ++i) {
        if (!SplitQuoted(store.csvline[static_cast<std::size_t>(i)], fields)) {
            return static_cast<std::size_t>(i) + 1;
        }
    }
    return 0;
}

// No CR anywhere in the input, but an LF: the lines were meant to end in LF.
// Two lines or more need a line end, so only a lone line with no line end
// after it (the store's bytes are line 0 alone) can be such an input.
bool EndsLinesInLfAlone(const LineStore& store) {
    if (store.linecount != 1 || store.bytes.size() != store.csvline[0].size()) return false;
    const std::string_view line0 = store.csvline[0];
    return std::memchr(line0.data(), '\n', line0.size()) != nullptr;
}

// Line 0's names of the columns that the warnings name, as UTF-8.
void ResolveBadColumns(const ConvertJob& job, const LineStore& store, Findings& findings) {
    if (findings.bad_columns.empty() || store.linecount == 0) return;
    std::vector<std::string> names;
    if (job.quotes) {
        SplitQuoted(store.csvline[0], names);
    } else {
        FieldCursor cursor(store.csvline[0]);
        std::string_view field;
        while (names.size() <= findings.bad_columns.back() && cursor.Next(field)) {
            names.emplace_back(field);
        }
    }
    for (const std::size_t column : findings.bad_columns) {
        std::string utf8;
        if (column < names.size()) cp932::Decode(names[column], utf8);
        findings.bad_column_names.push_back(std::move(utf8));
    }
}

Report NotWritten(const ConvertJob& job, const LineStore& store, Findings& findings) {
    ResolveBadColumns(job, store, findings);
    return {std::string(msg::kNotWritten) + "\n" + findings.Text(job.command_line),
            Outcome::NotWritten};
}

// Writes the document into standard output once it is whole; with --strict
// (`strict`), only when it needs no warnings.
Report WriteStandardOutput(const ConvertJob& job, const LineStore& store, Findings* findings,
                           bool strict) {
    StringSink document;
    if (WriteDocument(document, job, store, findings) != WriteStatus::Ok) {
        return Make(Outcome::UnencodableName, msg::kUnencodableName);
    }
    if (strict && findings->Any()) return NotWritten(job, store, *findings);
    int err = 0;
    if (!WriteAll(1, document.bytes, err)) return OutputUnwritable("-", err);
    return Make(Outcome::Completed, msg::kCompleted);
}

// The completion report with what the findings tell, once the document is in
// place.
Report WithFindings(const ConvertJob& job, const LineStore& store, Findings& findings,
                    Report report) {
    if (report.outcome == Outcome::Completed && findings.Any()) {
        ResolveBadColumns(job, store, findings);
        report = Completed(job, &findings);
    }
    return report;
}

// Everything after reading: the checks that may stop the run, then the document.
Report CheckAndWrite(const ConvertJob& job, const LineStore& store) {
    if (job.quotes) {
        if (const std::size_t line = UnclosedQuoteLine(store); line != 0) {
            return Make(Outcome::UnclosedQuote, msg::kUnclosedQuote, job.csvpass,
                        std::to_string(line) + "行目");
        }
    }
    Findings findings;
    const bool looks = job.findings || job.strict;
    if (looks) {
        CheckTypedNames(job, findings);
        findings.lf_only = EndsLinesInLfAlone(store);
    }
    // With --strict, what was found before writing.
    std::optional<Findings> before;
    if (job.strict) before.emplace(findings);
    Findings* const found = looks ? &findings : nullptr;
    return WithFindings(job, store, findings,
                        WritesStandardOutput(job)
                            ? WriteStandardOutput(job, store, found, job.strict)
                            : WriteOutput(job, store, found, before ? &*before : nullptr));
}

// Inputs smaller than this are read in a few pieces; reading them on a thread
// of their own would gain less than the thread costs.
constexpr off_t kReadAsideFrom = 1 << 20;

// A run whose input can be read on a thread of its own while the document is
// made from the lines read so far: a large regular file, written to a file
// that is new or a regular file (replaced through a temporary file that no one
// sees until the document is whole). Quoted lines and a strict run need the
// whole input first; standard input and output go the simple way.
bool ReadsAside(const ConvertJob& job, int fd) {
    if (job.quotes || job.strict || ReadsStandardInput(job) || WritesStandardOutput(job)) {
        return false;
    }
    struct stat in {};
    if (::fstat(fd, &in) != 0 || !S_ISREG(in.st_mode) || in.st_size < kReadAsideFrom) {
        return false;
    }
    struct stat out {};
    if (::stat(job.xmlpass.c_str(), &out) == 0) return S_ISREG(out.st_mode);
    // Nothing at all by that name (a link that points nowhere would be made
    // to point at a file as soon as the output is opened).
    return errno == ENOENT && ::lstat(job.xmlpass.c_str(), &out) != 0 && errno == ENOENT;
}

// Reads the input on a thread of its own while this one makes and writes the
// document from the lines read so far. The run ends as the plain one does:
// both threads are done, any failure of the input is reported before one of
// the output, and the document takes the output's place only when both went
// well.
Report ReadWhileWriting(const ConvertJob& job, int fd, LineStore& store) {
    LineFeed feed;
    std::optional<Report> read_failure;
    store.feed = &feed;
    // What the warnings need of the lines is noted on a thread of its own
    // as they are handed over, which keeps it off the reader's way. The
    // reader starts first.
    Noting noting = NotingFor(job);
    if (noting == Noting::ValuesAndStrictChars) {
        feed.ExpectLookOut();
        noting = Noting::ByLookOut;
    }
    std::jthread reader;
    try {
        reader = std::jthread([&job, fd, &store, &feed, &read_failure, noting] {
            try {
                read_failure = ReadOpened(job, fd, store, noting);
            } catch (...) {
                read_failure = Make(Outcome::InputUnreadable, msg::kInputUnreadable, job.csvpass,
                                    ExceptionReason(std::current_exception()));
            }
            feed.Finish(!read_failure);
        });
    } catch (const std::system_error&) {
        // No thread to be had: read first, as a plain run does.
        store.feed = nullptr;
        if (auto failure = ReadOpened(job, fd, store, NotingFor(job))) return std::move(*failure);
        return CheckAndWrite(job, store);
    }
    std::jthread look_out;
    if (noting == Noting::ByLookOut) {
        try {
            look_out = std::jthread([&store, &feed] { LookOut(store, feed); });
        } catch (const std::system_error&) {
            // No thread for it either: the lines are noted here as they are
            // read, and the document written after.
            LookOut(store, feed);
        }
    }
    Findings findings;
    const bool looks = job.findings;
    OutputFile out;
    std::optional<Report> write_failure;
    try {
        if (looks) CheckTypedNames(job, findings);
        // The reader sets up what it notes before it hands over line 0 (or
        // ends); the writer looks at that setting first.
        feed.Wait(0);
        write_failure = WriteTemporary(job, store, looks ? &findings : nullptr, out);
    } catch (...) {
        write_failure = Make(Outcome::OutputUnwritable, msg::kOutputUnwritable, job.xmlpass,
                             ExceptionReason(std::current_exception()));
    }
    reader.join();
    if (look_out.joinable()) look_out.join();
    store.feed = nullptr;
    if (read_failure || write_failure) {
        out.Discard();
        return std::move(read_failure ? *read_failure : *write_failure);
    }
    if (looks) findings.lf_only = EndsLinesInLfAlone(store);
    return WithFindings(job, store, findings, CommitOutput(job, out));
}

Report Run(const ConvertJob& job) {
    if (job.csvpass.empty() || job.xmlpass.empty()) {
        return Make(Outcome::MissingPath, msg::kMissingPath);
    }
    if (job.roottag.empty() || job.linetag.empty()) {
        return Make(Outcome::MissingTag, msg::kMissingTag);
    }
    // The typed names are tested before any file is touched.
    const bool with_stylesheet = WritesStylesheet(job);
    if (!cp932::CanEncode(job.roottag) || !cp932::CanEncode(job.linetag) ||
        (with_stylesheet && !cp932::CanEncode(job.xslpass))) {
        return Make(Outcome::UnencodableName, msg::kUnencodableName);
    }
    auto store = std::make_unique<LineStore>();
    std::optional<Report> failure;
    const int fd = OpenInput(job, failure);
    if (fd < 0) return std::move(*failure);
    if (ReadsAside(job, fd)) return ReadWhileWriting(job, fd, *store);
    if ((failure = ReadOpened(job, fd, *store, NotingFor(job)))) return std::move(*failure);
    return CheckAndWrite(job, *store);
}

}  // namespace

void ConvertZuXML(ConvertJob job, const ShowMessage& show) {
    Report report;
    try {
        report = Run(job);
    } catch (...) {
        // Outside the file stages (the tests of the job, the line store); no
        // file is open here, and nothing has been read yet.
        report = Make(Outcome::InputUnreadable, msg::kInputUnreadable, job.csvpass,
                      ExceptionReason(std::current_exception()));
    }
    if (show) show(report.text, report.outcome);
}

}  // namespace tavren
