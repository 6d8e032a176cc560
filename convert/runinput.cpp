// SPDX-License-Identifier: MIT
#include "convert/runinput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "convert/csv/inputencoding.h"

namespace tavren::run_detail {

namespace {

// Inputs smaller than this are read in a few pieces; reading them on a thread
// of their own would gain less than the thread costs.
constexpr off_t kReadAsideFrom = 1 << 20;

// What the reader notes for the warnings while it checks the input: the
// values, and the characters that strict readers refuse or change when the
// document is declared "shift-jis"; nothing when the lines are read with
// quotes (they are split again for writing).
Noting NotingFor(const ConvertJob& job) {
    if (job.quotes) return Noting::None;
    return job.encoding == DocumentEncoding::ShiftJis ? Noting::ValuesAndStrictChars
                                                      : Noting::Values;
}

// The input cannot be opened or read: the path, and the system's reason for `err`.
RunReport InputUnreadable(const std::string& path, int err) {
    return Make(Outcome::InputUnreadable, msg::kInputUnreadable, path,
                err ? SystemReason(err) : "");
}

}  // namespace

RunReport Make(Outcome outcome, std::string_view first, const std::string& path,
               const std::string& detail) {
    RunReport report;
    report.outcome = outcome;
    report.message = first;
    if (!path.empty()) report.message.append("\n").append(path);
    if (!detail.empty()) report.message.append("\n").append(detail);
    return report;
}

bool ReadsStandardInput(const ConvertJob& job) {
    return job.command_line && job.csvpass == "-";
}

bool WritesStandardOutput(const ConvertJob& job) {
    return job.command_line && job.xmlpass == "-";
}

// Opens the input: its descriptor, or -1 with a report.
int OpenInput(const ConvertJob& job, std::optional<RunReport>& failure) {
    if (ReadsStandardInput(job)) return 0;
    const int fd = ::open(job.csvpass.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) failure = InputUnreadable(job.csvpass, errno);
    return fd;
}

std::optional<RunReport> ReadOpened(const ConvertJob& job, int fd, LineStore& store, bool plain) {
    const bool standard_input = ReadsStandardInput(job);
    const Noting noting = NotingFor(job);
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
    if (::fstat(fd, &in) != 0 || !S_ISREG(in.st_mode) || in.st_size < kReadAsideFrom) {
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
    // Looked over last: a run that reads here looks over the input again.
    return replaceable && ReadsAsCodePage932WithCr(fd, job.input_encoding);
}

}  // namespace tavren::run_detail
