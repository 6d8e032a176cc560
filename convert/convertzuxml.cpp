// SPDX-License-Identifier: MIT
#include "convert/convertzuxml.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "convert/cp932.h"
#include "convert/csvlines.h"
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

// Opens, reads and closes the input; a report only when that failed.
std::optional<Report> ReadInput(const ConvertJob& job, LineStore& store) {
    const int fd = ::open(job.csvpass.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return InputUnreadable(job.csvpass, errno);
    ReadResult result;
    try {
        FdSource source(fd);
        result = ReadCsvLines(source, store);
    } catch (...) {
        ::close(fd);
        return Make(Outcome::InputUnreadable, msg::kInputUnreadable, job.csvpass,
                    ExceptionReason(std::current_exception()));
    }
    ::close(fd);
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

// Writes the document to a temporary file and puts it in the output's place.
Report WriteOutput(const ConvertJob& job, const LineStore& store) {
    OutputFile out;
    try {
        if (!out.Open(job.xmlpass)) return OutputUnwritable(job.xmlpass, out.error());
        switch (WriteXmlDocument(out, job, store)) {
            case WriteStatus::Ok:
                break;
            case WriteStatus::Unencodable:
                // Names were checked beforehand and values come from CP932.
                out.Discard();
                return Make(Outcome::UnencodableName, msg::kUnencodableName);
            case WriteStatus::SinkFailed:
                out.Discard();
                return OutputUnwritable(job.xmlpass, out.error());
        }
        if (!out.Commit()) return OutputUnwritable(job.xmlpass, out.error());
    } catch (...) {
        out.Discard();
        return Make(Outcome::OutputUnwritable, msg::kOutputUnwritable, job.xmlpass,
                    ExceptionReason(std::current_exception()));
    }
    return Make(Outcome::Completed, msg::kCompleted);
}

Report Run(const ConvertJob& job) {
    if (job.csvpass.empty() || job.xmlpass.empty()) {
        return Make(Outcome::MissingPath, msg::kMissingPath);
    }
    if (job.roottag.empty() || job.linetag.empty()) {
        return Make(Outcome::MissingTag, msg::kMissingTag);
    }
    // The typed names are tested before any file is touched.
    const bool with_stylesheet = job.xslt && !job.xslpass.empty();
    if (!cp932::CanEncode(job.roottag) || !cp932::CanEncode(job.linetag) ||
        (with_stylesheet && !cp932::CanEncode(job.xslpass))) {
        return Make(Outcome::UnencodableName, msg::kUnencodableName);
    }
    auto store = std::make_unique<LineStore>();
    if (auto failure = ReadInput(job, *store)) return std::move(*failure);
    return WriteOutput(job, *store);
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
