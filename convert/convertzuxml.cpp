// SPDX-License-Identifier: MIT
#include "convert/convertzuxml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "convert/cp932/cp932.h"
#include "convert/csv/csvlines.h"
#include "convert/csv/inputencoding.h"
#include "convert/csv/lineshape.h"
#include "convert/findings/findings.h"
#include "convert/output/destination.h"
#include "convert/output/documentoutput.h"
#include "convert/runthreads.h"
#include "convert/systemreason.h"
#include "convert/xml/xmldocument.h"
#include "convert/xml/xmlnames.h"

namespace tavren {

namespace {

using Report = RunReport;

Report Make(Outcome outcome, std::string_view first, const std::string& path = {},
            const std::string& detail = {}) {
    Report report;
    report.outcome = outcome;
    report.message = first;
    if (!path.empty()) report.message.append("\n").append(path);
    if (!detail.empty()) report.message.append("\n").append(detail);
    return report;
}

Report InputUnreadable(const std::string& path, int err) {
    return Make(Outcome::InputUnreadable, msg::kInputUnreadable, path,
                err ? SystemReason(err) : "");
}

Report OutputUnwritable(const std::string& path, int err) {
    return Make(Outcome::OutputUnwritable, msg::kOutputUnwritable, path,
                err ? SystemReason(err) : "");
}

bool ReadsStandardInput(const ConvertJob& job) {
    return job.command_line && job.csvpass == "-";
}

bool WritesStandardOutput(const ConvertJob& job) {
    return job.command_line && job.xmlpass == "-";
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
// when that failed. `plain` when the input is known to read as code page 932
// with CR line ends.
std::optional<Report> ReadOpened(const ConvertJob& job, int fd, LineStore& store, Noting noting,
                                 bool plain = false) {
    const bool standard_input = ReadsStandardInput(job);
    ReadResult result;
    try {
        if (plain) {
            // Set before the first line is handed over: a writer on another
            // thread looks at it from then on.
            store.reading = {};
            FdSource source(fd);
            result = ReadCsvLines(source, store, noting);
        } else {
            result = ReadInput(fd, job.input_encoding, store, noting);
        }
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
            return Make(Outcome::InvalidInput,
                        store.reading.utf8 ? msg::kInvalidUtf8Input : msg::kInvalidInput,
                        job.csvpass, std::to_string(result.line) + "行目");
        case ReadStatus::Utf16:
            return Make(Outcome::InvalidInput, msg::kUtf16Input, job.csvpass);
        case ReadStatus::TooLarge:
            return Make(Outcome::InputTooLarge, msg::kInputTooLarge, job.csvpass);
        case ReadStatus::ReadFailed:
            break;
    }
    return InputUnreadable(job.csvpass, result.error);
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
    std::string field;
    for (int i = 0; i < store.linecount; ++i) {
        QuotedCursor cursor(store.csvline[static_cast<std::size_t>(i)]);
        while (cursor.Next(field)) {
        }
        if (!cursor.closed()) return static_cast<std::size_t>(i) + 1;
    }
    return 0;
}

// Line 0's names of the columns that the warnings name, as UTF-8.
void ResolveBadColumns(const ConvertJob& job, const LineStore& store, Findings& findings) {
    if (findings.bad_columns.empty() || store.linecount == 0) return;
    std::vector<std::string> names;
    if (job.quotes) {
        QuotedCursor cursor(store.csvline[0]);
        std::string field;
        while (names.size() <= findings.bad_columns.back() && cursor.Next(field)) {
            names.push_back(field);
        }
    } else {
        FieldCursor cursor(store.csvline[0]);
        std::string_view field;
        while (names.size() <= findings.bad_columns.back() && cursor.Next(field)) {
            names.emplace_back(field);
        }
    }
    for (const std::size_t column : findings.bad_columns) {
        std::string utf8;
        if (column < names.size()) DecodeStored(names[column], store.reading.utf8, utf8);
        findings.bad_column_names.push_back(std::move(utf8));
    }
}

Report NotWritten(const ConvertJob& job, const LineStore& store, Findings& findings) {
    ResolveBadColumns(job, store, findings);
    Report report = Make(Outcome::NotWritten, msg::kNotWritten);
    report.warnings = findings.Lines(job.command_line);
    return report;
}

// Inputs smaller than this are read in a few pieces; reading them on a thread
// of their own would gain less than the thread costs.
constexpr off_t kReadAsideFrom = 1 << 20;

// Whether the input is read on a thread of its own while the document is made
// from the lines read so far: a large regular file, not read with quotes (they
// need the whole input first), written to a file that is new or a regular file
// (replaced through a temporary file that no one sees until the document is
// whole, so that a failure of the input late in reading takes nothing from it),
// where the run has a thread for it.
bool ReadsAside(const ConvertJob& job, int fd) {
    // Names made XML names need line 0 whole before the document begins.
    if (job.quotes || job.xml_names || ReadsStandardInput(job) || WritesStandardOutput(job)) {
        return false;
    }
    struct stat in {};
    if (::fstat(fd, &in) != 0 || !S_ISREG(in.st_mode) || in.st_size < kReadAsideFrom ||
        !ReadsAsCodePage932WithCr(fd, job.input_encoding)) {
        return false;
    }
    struct stat out {};
    bool replaceable = false;
    if (::stat(job.xmlpass.c_str(), &out) == 0) {
        replaceable = S_ISREG(out.st_mode);
    } else {
        // Nothing at all by that name (a link that points nowhere would be
        // made to point at a file as soon as the output is opened).
        replaceable = errno == ENOENT && ::lstat(job.xmlpass.c_str(), &out) != 0 && errno == ENOENT;
    }
    return replaceable;
}

// The reading of the input: on a thread of its own for a run that reads
// aside, handing the lines over through the store's feed, else here and now.
// Its failure is read with Finish, after which no thread is left.
class Reading {
  public:
    Reading(const ConvertJob& job, int fd, LineStore& store, WorkThread* thread)
        : job_(job), fd_(fd), store_(store), thread_(thread) {}
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    // Joins the thread on a path that left early; a path that reached the
    // end read the result with Finish.
    ~Reading() {
        if (thread_ != nullptr) thread_->Join();
        store_.feed = nullptr;
        assert(finished_ || std::uncaught_exceptions() > 0);
    }

    // Starts reading on the thread; false when no thread could be had and
    // the input has been read here instead. The input is known to read as
    // code page 932 with CR line ends.
    bool StartAside() {
        plain_ = true;
        store_.feed = &feed_;
        if (thread_->Start([this] { ReadHere(); })) return true;
        // No thread to be had: read here, before the document is written.
        store_.feed = nullptr;
        ReadHere();
        return false;
    }
    void ReadHere() {
        try {
            failure_ = ReadOpened(job_, fd_, store_, NotingFor(job_), plain_);
        } catch (...) {
            failure_ = Make(Outcome::InputUnreadable, msg::kInputUnreadable, job_.csvpass,
                            ExceptionReason(std::current_exception()));
        }
        if (store_.feed != nullptr) store_.feed->Finish(!failure_);
    }
    // Waits until the input is read; its failure, if any.
    [[nodiscard]] std::optional<Report> Finish() {
        finished_ = true;
        if (thread_ != nullptr) thread_->Join();
        store_.feed = nullptr;
        return std::move(failure_);
    }

  private:
    const ConvertJob& job_;
    int fd_;
    LineStore& store_;
    LineFeed feed_;
    WorkThread* thread_;  // null: read here
    std::optional<Report> failure_;
    bool plain_ = false;
    bool finished_ = false;
};

// The stages of a run once the input is open: read and check the input, write
// the document into the destination, decide, put it in place. The document is
// made once; --strict decides on what that writing found, at the end.
Report ReadWriteDecide(const ConvertJob& job, int fd, LineStore& store) {
    RunThreads threads;
    Reading reading(job, fd, store, threads.reader());
    bool aside = false;
    if (threads.reader() != nullptr && ReadsAside(job, fd)) {
        aside = reading.StartAside();
    } else {
        reading.ReadHere();
    }
    if (!aside) {
        if (auto failure = reading.Finish()) return std::move(*failure);
        MakeXmlNames(job, store);
        if (job.quotes) {
            if (const std::size_t line = UnclosedQuoteLine(store); line != 0) {
                return Make(Outcome::UnclosedQuote, msg::kUnclosedQuote, job.csvpass,
                            std::to_string(line) + "行目");
            }
        }
        // A name from line 0 that the document's encoding cannot hold (read
        // aside, the input is code page 932, whose names it always holds).
        std::string foreign;
        if (ForeignNameText(job, store, foreign)) {
            return Make(Outcome::UnencodableName, msg::kUnencodableColumnName, job.csvpass,
                        foreign);
        }
    }
    const bool looks = job.findings || job.strict;
    Findings findings;
    if (looks) CheckTypedNames(job, findings);
    // The reader sets up what it notes before it hands over line 0 (or
    // ends); the writer looks at that setting first.
    if (aside) store.feed->Wait(0);
    Destination out;
    std::optional<Report> write_failure;
    try {
        if (!out.Open(job.xmlpass, WritesStandardOutput(job), job.strict)) {
            write_failure = OutputUnwritable(job.xmlpass, out.error());
        } else {
            switch (WriteDocument(out, job, store, looks ? &findings : nullptr, threads.writer())) {
                case WriteStatus::Ok:
                    break;
                case WriteStatus::Unencodable:
                    // Names were checked beforehand and values come from CP932.
                    write_failure = Make(Outcome::UnencodableName, msg::kUnencodableName);
                    break;
                case WriteStatus::Stopped:
                    // Reading failed on its own thread; its report is the one given.
                    write_failure =
                        Make(Outcome::OutputUnwritable, msg::kOutputUnwritable, job.xmlpass);
                    break;
                case WriteStatus::SinkFailed:
                    write_failure = OutputUnwritable(job.xmlpass, out.error());
                    break;
            }
        }
    } catch (...) {
        write_failure = Make(Outcome::OutputUnwritable, msg::kOutputUnwritable, job.xmlpass,
                             ExceptionReason(std::current_exception()));
    }
    // A failure of the input is told before one of the output.
    if (auto failure = reading.Finish()) {
        out.Discard();
        return std::move(*failure);
    }
    if (write_failure) {
        out.Discard();
        // A --strict run that had found warnings before the writing failed
        // tells them: the document would not have been written anyway.
        if (job.strict && findings.Any() && write_failure->outcome == Outcome::OutputUnwritable) {
            return NotWritten(job, store, findings);
        }
        return std::move(*write_failure);
    }
    if (looks) {
        NoteReading(store, findings);
        NoteLineShapes(job, store, findings);
    }
    if (job.strict && findings.Any()) {
        out.Discard();
        return NotWritten(job, store, findings);
    }
    try {
        if (!out.Commit()) return OutputUnwritable(job.xmlpass, out.error());
    } catch (...) {
        out.Discard();
        return Make(Outcome::OutputUnwritable, msg::kOutputUnwritable, job.xmlpass,
                    ExceptionReason(std::current_exception()));
    }
    Report done = Make(Outcome::Completed, msg::kCompleted);
    if (looks && findings.AnyToTell()) {
        ResolveBadColumns(job, store, findings);
        done.warnings = findings.Lines(job.command_line);
    }
    return done;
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
    if (LeadsToOpenedFile(WritesStandardOutput(job) ? "/proc/self/fd/1" : job.xmlpass, fd)) {
        if (!ReadsStandardInput(job)) ::close(fd);
        return Make(Outcome::SameAsInput, msg::kSameAsInput, job.xmlpass);
    }
    return ReadWriteDecide(job, fd, *store);
}

}  // namespace

std::string RunReport::Text() const {
    std::string text = message;
    for (const std::string& warning : warnings) text.append("\n").append(warning);
    return text;
}

RunReport RunConversion(const ConvertJob& job) {
    try {
        return Run(job);
    } catch (...) {
        // Outside the file stages (the tests of the job, the line store); no
        // file is open here, and nothing has been read yet.
        return Make(Outcome::InputUnreadable, msg::kInputUnreadable, job.csvpass,
                    ExceptionReason(std::current_exception()));
    }
}

void ConvertZuXML(ConvertJob job, const ShowMessage& show) {
    const RunReport report = RunConversion(job);
    if (show) show(report.Text(), report.outcome);
}

}  // namespace tavren
