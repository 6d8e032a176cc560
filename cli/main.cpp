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

#include "cli/clitexts.h"
#include "convert/convertzuxml.h"
#include "convert/outputfile.h"
#include "convert/partnerpath.h"
#include "convert/systemreason.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The first line when the completion message cannot be written.
constexpr const char* kStdoutUnwritable = "標準出力に書き込めません。";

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

    // The help, usage errors and version line follow the locale; the run's messages
    // are Japanese, as in the window.
    const tavren::cli::Language language = tavren::cli::LanguageFromEnvironment();
    const tavren::cli::Texts& t = tavren::cli::TextsFor(language);
    CLI::App app{t.description, "tavren-convert"};
    tavren::cli::ApplyLabels(app, t);
    app.footer(t.footer);
    app.failure_message([&t, language](const CLI::App*, const CLI::Error& e) {
        return "tavren-convert: " + tavren::cli::UsageError(e.what(), language) + "\n" + t.seeHelp +
               "\n";
    });
    app.set_help_flag("-h,--help", t.helpOption);
    app.set_version_flag("--version", t.versionPrefix + std::string(TAVREN_VERSION),
                         t.versionOption);
    app.add_option("--root", job.roottag, t.rootOption)->type_name("NAME");
    app.add_option("--line", job.linetag, t.lineOption)->type_name("NAME");
    app.add_flag("--no-header", noHeader, t.noHeaderOption);
    auto* xsl = app.add_option("--xsl", href, t.xslOption);
    xsl->type_name("HREF");
    app.add_flag("-q,--quiet", quiet, t.quietOption);
    app.add_flag("--strict", job.strict, t.strictOption);
    std::string encoding = "shift-jis";
    app.add_option("--encoding", encoding, t.encodingOption)
        ->type_name("ENCODING")
        ->check(CLI::IsMember({"shift-jis", "windows-31j", "utf-8"}).description(""));
    app.add_flag("--quotes", job.quotes, t.quotesOption);
    app.add_option("INPUT", job.csvpass, t.inputArgument)->required()->type_name("");
    auto* output = app.add_option("OUTPUT", job.xmlpass, t.outputArgument);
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
    if (encoding == "windows-31j") job.encoding = tavren::DocumentEncoding::Windows31j;
    if (encoding == "utf-8") job.encoding = tavren::DocumentEncoding::Utf8;
    if (output->count() == 0 && job.csvpass == "-") {
        std::cerr << "tavren-convert: " << t.stdinNeedsOutput << '\n' << t.seeHelp << '\n';
        return kExitUsage;
    }
    if (output->count() == 0) {
        job.xmlpass = tavren::DistinctPartnerPath(job.csvpass, ".csv", ".xml");
        if (job.xmlpass.empty()) {
            std::cerr << "tavren-convert: " << t.noPartnerPath << '\n' << t.seeHelp << '\n';
            return kExitUsage;
        }
    }

    job.command_line = true;
    // With the document on standard output, the messages all go to standard error.
    std::ostream& report = job.xmlpass == "-" ? std::cerr : std::cout;
    int status = kExitFailed;
    tavren::ConvertZuXML(std::move(job), [&](const std::string& text, tavren::Outcome outcome) {
        // The first line: the run's message; the warnings after it
        // go to standard error, one line each.
        const std::size_t end = text.find('\n');
        const std::string first = text.substr(0, end);
        if (outcome == tavren::Outcome::Completed) {
            status = 0;
            if (!quiet && !(report << first << '\n' << std::flush)) {
                // The document is written; the report is not.
                const int err = errno;
                status = kExitFailed;
                std::cerr << kStdoutUnwritable << '\n'
                          << tavren::SystemReason(err) << '\n'
                          << std::flush;
            }
            if (end != std::string::npos) {
                std::cerr << text.substr(end + 1) << '\n' << std::flush;
            }
        } else {
            status = kExitFailed;
            std::cerr << text << '\n' << std::flush;
        }
    });
    return status;
}
