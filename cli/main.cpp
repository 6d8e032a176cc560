// SPDX-License-Identifier: MIT
// tavren-convert: the conversion run of the Tavren window, for scripts and batch work.
// Parses the command line, builds the job, runs it and turns the outcome into an exit
// status: 0 when the document was written, 1 when the run failed, 2 for usage errors.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <utility>

#include "convert/convertzuxml.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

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

}  // namespace

int main(int argc, char** argv) {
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

    try {
        app.parse(argc, argv);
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
                                 if (!quiet) std::cout << text << '\n' << std::flush;
                             } else {
                                 status = kExitFailed;
                                 std::cerr << text << '\n' << std::flush;
                             }
                         });
    return status;
}
