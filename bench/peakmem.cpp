// SPDX-License-Identifier: MIT
// Converts one CSV file in this process and reports the process's peak resident memory
// (getrusage ru_maxrss) against the bound of three times the input size plus 32 MiB.
//
//   tavren_peakmem [--no-header] [--quotes] [--strict] [--utf8] INPUT OUTPUT
//
// OUTPUT "-" writes the document into standard output, as tavren-convert does.
// Exit status: 0 within the bound, 1 over it, 2 when the conversion or the command failed.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "convert/convertzuxml.h"

namespace {

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

}  // namespace

int main(int argc, char** argv) {
    tavren::ConvertJob job;
    job.command_line = true;
    int first = 1;
    for (; first < argc && argv[first][0] == '-' && argv[first][1] == '-'; ++first) {
        const std::string option = argv[first];
        if (option == "--no-header") {
            job.header = false;
        } else if (option == "--quotes") {
            job.quotes = true;
        } else if (option == "--strict") {
            job.strict = true;
        } else if (option == "--utf8") {
            job.encoding = tavren::DocumentEncoding::Utf8;
        } else {
            first = argc;  // unknown: usage
        }
    }
    if (argc - first != 2) {
        std::fprintf(stderr,
                     "usage: %s [--no-header] [--quotes] [--strict] [--utf8] INPUT OUTPUT\n",
                     argv[0]);
        return 2;
    }
    job.csvpass = argv[first];
    job.xmlpass = argv[first + 1];

    std::error_code ec;
    const auto size = std::filesystem::file_size(job.csvpass, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", job.csvpass.c_str(), ec.message().c_str());
        return 2;
    }
    const double inputMiB = static_cast<double>(size) / (1024.0 * 1024.0);
    const double beforeMiB = PeakMiB();

    const std::string input = job.csvpass;
    const tavren::RunReport run = tavren::RunConversion(job);
    // A --strict run that refuses a document with warnings has written it whole
    // all the same.
    if (run.outcome != tavren::Outcome::Completed && run.outcome != tavren::Outcome::NotWritten) {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), run.Text().c_str());
        return 2;
    }

    const double peakMiB = PeakMiB();
    const double limitMiB = 3.0 * inputMiB + 32.0;
    const bool within = peakMiB < limitMiB;
    std::fprintf(job.xmlpass == "-" ? stderr : stdout,
                 "%-40s input %8.1f MiB  peak %8.1f MiB (at start %.1f)  limit %8.1f MiB  %s\n",
                 std::filesystem::path(input).filename().c_str(), inputMiB, peakMiB, beforeMiB,
                 limitMiB, within ? "ok" : "OVER");
    return within ? 0 : 1;
}
