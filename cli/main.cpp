// SPDX-License-Identifier: MIT
// tavren-convert: the conversion run of the Tavren window, for scripts and batch work.
// Parses the command line, builds the job, runs it and turns the outcome into an exit
// status: 0 when the document was written, 1 when the run failed, 2 for usage errors.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "convert/convertzuxml.h"
#include "convert/outputfile.h"
#include "convert/systemreason.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The first line when the completion message cannot be written.
constexpr const char* kStdoutUnwritable = "標準出力に書き込めません。";

constexpr const char* kDescription =
    "Converts a Shift-JIS CSV file into a Shift-JIS XML document, as the Tavren window does.";

constexpr const char* kFooter =
    "INPUT is read as Shift-JIS (Windows code page 932), with CR LF or CR line ends, and may\n"
    "hold at most 201 lines. Every comma separates two fields; there is no quoting and no\n"
    "trimming. The first line names the columns, and each later line becomes one line\n"
    "element holding one element per non-empty value. OUTPUT is written in Shift-JIS with\n"
    "CR LF line ends; an existing OUTPUT is replaced without asking.\n"
    "\n"
    "The run's message is written in UTF-8: on standard output when the document was\n"
    "written, on standard error otherwise.\n"
    "\n"
    "Exit status:\n"
    "  0  the document was written\n"
    "  1  the conversion failed (the message on standard error says why)\n"
    "  2  the command line is not usable";

// Ends the run on SIGTERM, SIGINT or SIGHUP without leaving a named temporary
// file behind, and then dies of the signal as it would have.
extern "C" void OnEndSignal(int sig) {
    tavren::RemovePendingTemporary();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void PrepareSignals() {
    // A file size limit or a reader that has gone makes the write fail with
    // EFBIG or EPIPE, reported like any failed write, instead of killing the run.
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction end {};
    end.sa_handler = OnEndSignal;
    ::sigemptyset(&end.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        // A signal that the caller ignores stays ignored (nohup, background jobs).
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &end, nullptr);
    }
}

// The options that take a value; "--opt=" with nothing after "=" gives them an
// empty value. CLI11 instead takes the next argument as the value, so such an
// argument is split into "--opt" and "" before CLI11 sees it.
std::vector<std::string> EmptyValuesKept(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::vector<std::string> out;
    out.reserve(args.size() + 3);
    bool positional = false;  // after "--", everything is an operand
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i > 0 && !positional) {
            if (a == "--") {
                positional = true;
            } else if (a == "--root=" || a == "--line=" || a == "--xsl=") {
                out.push_back(a.substr(0, a.size() - 1));
                out.emplace_back();
                continue;
            }
        }
        out.push_back(a);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareSignals();
    tavren::ConvertJob job;
    std::string href;
    bool noHeader = false;
    bool quiet = false;

    CLI::App app{kDescription, "tavren-convert"};
    app.footer(kFooter);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("tavren-convert: ") + e.what() +
               "\nRun with --help for more information.\n";
    });
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.set_version_flag("--version", std::string("tavren-convert ") + TAVREN_VERSION,
                         "Print the program's version and exit");
    app.add_option("--root", job.roottag, "Name of the document's root element (default: root)")
        ->type_name("NAME");
    app.add_option("--line", job.linetag,
                   "Name of the element that wraps each CSV line (default: line)")
        ->type_name("NAME");
    app.add_flag("--no-header", noHeader,
                 "Do not take the element names from the first line: name the\n"
                 "columns td1, td2, ... and convert the first line as data");
    auto* xsl = app.add_option("--xsl", href,
                               "Write the instruction <?xml-stylesheet type=\"text/xsl\"\n"
                               "href=\"HREF\" ?> after the XML declaration; HREF is written\n"
                               "as given (an empty HREF writes no instruction)");
    xsl->type_name("HREF");
    app.add_flag("-q,--quiet", quiet, "Print nothing when the document was written");
    app.add_option("INPUT", job.csvpass, "CSV file to read")->required()->type_name("");
    auto* output = app.add_option("OUTPUT", job.xmlpass,
                                  "XML file to write (default: INPUT with every \".csv\"\n"
                                  "replaced by \".xml\", exact case)");
    output->type_name("");

    std::vector<std::string> args = EmptyValuesKept(argc, argv);
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    try {
        app.parse(static_cast<int>(args.size()), argp.data());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, std::cout, std::cerr);
        return code == 0 ? 0 : kExitUsage;
    }

    job.header = !noHeader;
    if (xsl->count() > 0) {
        job.xslt = true;
        job.xslpass = href;
    }
    if (output->count() == 0) {
        job.xmlpass = tavren::DerivePartnerPath(job.csvpass, ".csv", ".xml");
        if (job.xmlpass == job.csvpass) {
            std::cerr << "tavren-convert: INPUT holds no \".csv\" to replace by \".xml\", so the\n"
                         "output would replace the input; give OUTPUT.\n"
                         "Run with --help for more information.\n";
            return kExitUsage;
        }
    }

    int status = kExitFailed;
    tavren::ConvertZuXML(std::move(job),
                         [&status, quiet](const std::string& text, tavren::Outcome outcome) {
                             if (outcome == tavren::Outcome::Completed) {
                                 status = 0;
                                 if (!quiet && !(std::cout << text << '\n' << std::flush)) {
                                     // The document is written; the report is not.
                                     const int err = errno;
                                     status = kExitFailed;
                                     std::cerr << kStdoutUnwritable << '\n'
                                               << tavren::SystemReason(err) << '\n'
                                               << std::flush;
                                 }
                             } else {
                                 status = kExitFailed;
                                 std::cerr << text << '\n' << std::flush;
                             }
                         });
    return status;
}
