// SPDX-License-Identifier: MIT
#include "convert/convertzuxml.h"

#include <unistd.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/cp932/cp932.h"
#include "convert/csv/csvlines.h"
#include "convert/csv/inputencoding.h"
#include "convert/csv/lineshape.h"
#include "convert/findings/findings.h"
#include "convert/output/destination.h"
#include "convert/output/documentoutput.h"
#include "convert/output/outputfile.h"
#include "convert/runinput.h"
#include "convert/runthreads.h"
#include "convert/systemreason.h"
#include "convert/xml/writestatus.h"
#include "convert/xml/xmlnames.h"

namespace tavren {

namespace {

using Report = RunReport;
using run_detail::Make;
using run_detail::OpenInput;
using run_detail::Reading;
using run_detail::ReadsAside;
using run_detail::ReadsStandardInput;
using run_detail::WritesStandardOutput;

Report OutputUnwritable(const std::string& path, int err) {
    return Make(Outcome::OutputUnwritable, msg::kOutputUnwritable, path,
                err ? SystemReason(err) : "");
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
    Findings findings;
    CheckTypedNames(job, findings);
    // The reader sets up what it notes before it hands over line 0 (or
    // ends); the writer looks at that setting first.
    if (aside) store.feed->Wait(0);
    Destination out;
    std::optional<Report> write_failure;
    try {
        if (!out.Open(job.xmlpass, WritesStandardOutput(job), job.strict)) {
            write_failure = OutputUnwritable(job.xmlpass, out.error());
        } else {
            switch (WriteDocument(out, job, store, &findings, threads.writer())) {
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
    NoteReading(store, findings);
    NoteLineShapes(job, store, findings);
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
    if (findings.AnyToTell()) {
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

void ConvertZuXML(const ConvertJob& job, const ShowMessage& show) {
    const RunReport report = RunConversion(job);
    if (show) show(report.Text(), report.outcome);
}

}  // namespace tavren
