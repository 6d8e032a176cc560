// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/clitexts.h"
#include "cli/optiontable.h"
#include "convert/batch.h"
#include "convert/partnerpath.h"

namespace tavren::cli {

namespace {

// The lead of every usage error.
constexpr const char* kUsageLead = "tavren-convert: ";

// The long names ("--root") of the options of `app` that take a value.
std::vector<std::string> ValueOptions(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional() || option->get_items_expected_max() == 0) continue;
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

// "--opt=" with nothing after "=" gives an option that takes a value an empty
// value. CLI11 instead takes the next argument as the value, so such an argument
// is split into "--opt" and "" before CLI11 sees it.
std::vector<std::string> EmptyValuesKept(int argc, char** argv,
                                         const std::vector<std::string>& valueOptions) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(argc) + valueOptions.size());
    bool positional = false;  // after "--", everything is an operand
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (i > 0 && !positional) {
            if (a == "--") {
                positional = true;
            } else if (a.ends_with('=')) {
                const std::string name = a.substr(0, a.size() - 1);
                if (std::find(valueOptions.begin(), valueOptions.end(), name) !=
                    valueOptions.end()) {
                    out.push_back(name);
                    out.emplace_back();
                    continue;
                }
            }
        }
        out.push_back(a);
    }
    return out;
}

// Whether `path` is an existing file whose name ends in ".csv", in any case:
// most likely an input, which a document should not replace unasked (as
// `tavren-convert *.csv` would in a folder of two CSV files).
bool IsExistingCsv(const std::string& path) {
    constexpr std::string_view kCsv = ".csv";
    if (path.size() < kCsv.size()) return false;
    const std::string_view end = std::string_view(path).substr(path.size() - kCsv.size());
    for (std::size_t i = 0; i < kCsv.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(end[i])) != kCsv[i]) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
// The usage line of a single run, and under it the two of a batch.
class BatchUsage final : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        std::string usage = CLI::Formatter::make_usage(app, name);
        // The operands of a batch are hidden from the line of a single run.
        const std::string more = " [...]\n";
        if (usage.ends_with(more)) usage.replace(usage.size() - more.size(), more.size(), "\n");
        // Under the name: the label's width in columns, two for each wide character.
        const std::string label = get_label("Usage");
        std::size_t columns = 2;
        for (const char c : label) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80)
                ++columns;
            else if (byte >= 0xC0)
                columns += 2;
        }
        const std::string lead(columns, ' ');
        const std::string options = " [" + get_label("OPTIONS") + "]";
        usage += lead + name + options + " --output-dir DIR INPUT...\n";
        usage += lead + name + options + " --each INPUT...\n";
        return usage;
    }
};

// The usage error of a command line that CLI11 accepts but the run cannot use.
ParsedCommandLine Refused(const Texts& t, const char* error) {
    std::cerr << kUsageLead << error << '\n' << t.seeHelp << '\n';
    return {std::nullopt, kExitUsage};
}

// A usage error that names files: `form` with "%1", "%2" and "%3" replaced.
ParsedCommandLine RefusedNaming(const Texts& t, const char* form,
                                const std::vector<std::string>& names) {
    std::string error = form;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string mark = "%" + std::to_string(i + 1);
        for (std::size_t at = error.find(mark); at != std::string::npos;
             at = error.find(mark, at + names[i].size())) {
            error.replace(at, mark.size(), names[i]);
        }
    }
    return Refused(t, error.c_str());
}

// The batch of --output-dir or --each: every INPUT planned, and refused as a
// whole before anything is written when one cannot be converted as asked.
ParsedCommandLine PlannedBatch(const Texts& t, Request request, bool secondGiven,
                               std::vector<std::string> more,
                               const std::optional<std::string>& folder) {
    std::vector<std::string> inputs{request.job.csvpass};
    if (secondGiven) inputs.push_back(request.job.xmlpass);
    for (std::string& input : more) inputs.push_back(std::move(input));
    if (folder) {
        struct stat st {};
        if (::stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return RefusedNaming(t, t.outputDirNotFolder, {*folder});
        }
    }
    request.job.csvpass.clear();
    request.job.xmlpass.clear();
    BatchPlan plan = PlanBatch(inputs, request.job, folder.value_or(std::string()));
    switch (plan.refusal) {
        case BatchRefusal::None:
            break;
        case BatchRefusal::NoPartnerPath:
            return RefusedNaming(t, t.batchNoPartnerPath, {inputs[plan.first]});
        case BatchRefusal::SameOutput:
            return RefusedNaming(
                t, t.batchSameOutput,
                {inputs[plan.first], inputs[plan.second], plan.jobs[plan.second].xmlpass});
        case BatchRefusal::InputIsOutput:
            return RefusedNaming(t, t.batchInputIsOutput,
                                 {inputs[plan.first], inputs[plan.second]});
    }
    request.batch = std::move(plan.jobs);
    return {std::move(request), 0};
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
    Request request;
    ConvertJob& job = request.job;
    OptionValues values;

    // The help, usage errors and version line follow the locale; the run's messages
    // are Japanese, as in the window.
    const Language language = LanguageFromEnvironment();
    const Texts& t = TextsFor(language);
    CLI::App app{t.description, "tavren-convert"};
    app.formatter(std::make_shared<BatchUsage>());
    ApplyLabels(app, t);
    app.footer(t.footer);
    app.failure_message([&t, language](const CLI::App*, const CLI::Error& e) {
        return kUsageLead + UsageError(e.what(), language) + "\n" + t.seeHelp + "\n";
    });
    // The options in the order of their table, which is the order of the help.
    std::array<std::string, kOptions.size()> given;
    std::array<CLI::Option*, kOptions.size()> added{};
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        const OptionRow& row = kOptions[i];
        switch (row.kind) {
            case OptionKind::Help:
                added[i] = app.set_help_flag(row.names, t.*row.help);
                break;
            case OptionKind::Version:
                added[i] = app.set_version_flag(
                    row.names, t.versionPrefix + std::string(TAVREN_VERSION), t.*row.help);
                break;
            case OptionKind::Flag:
                added[i] = app.add_flag(row.names, values.*row.flag, t.*row.help);
                break;
            case OptionKind::Value:
                added[i] = app.add_option(row.names, given[i], t.*row.help);
                added[i]->type_name(row.valueName);
                if (!row.choices.empty()) {
                    added[i]->check(CLI::IsMember(std::vector<std::string>(row.choices.begin(),
                                                                           row.choices.end()))
                                        .description(""));
                }
                break;
        }
    }
    app.add_option("INPUT", job.csvpass, t.inputArgument)->required()->type_name("");
    auto* output = app.add_option("OUTPUT", job.xmlpass, t.outputArgument);
    output->type_name("");
    std::vector<std::string> moreInputs;
    // The third INPUT on of a batch; not in the help, which names INPUT...
    auto* more = app.add_option("MORE", moreInputs)->group("");

    std::vector<std::string> args = EmptyValuesKept(argc, argv, ValueOptions(app));
    std::vector<char*> argp;
    argp.reserve(args.size() + 1);
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    try {
        app.parse(static_cast<int>(args.size()), argp.data());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, std::cout, std::cerr);
        return {std::nullopt, code == 0 ? 0 : kExitUsage};
    }

    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        if (kOptions[i].kind == OptionKind::Value && added[i]->count() > 0) {
            values.*kOptions[i].value = std::move(given[i]);
        }
    }

    const bool batch = values.each || values.outputDir.has_value();
    if (values.each && values.outputDir) return Refused(t, t.eachWithOutputDir);
    if (!batch && more->count() > 0) {
        // As CLI11 says of any argument it has no place for.
        return {std::nullopt,
                app.exit(CLI::ExtrasError(moreInputs), std::cout, std::cerr) == 0 ? 0 : kExitUsage};
    }

    if (values.root) job.roottag = *values.root;
    if (values.line) job.linetag = *values.line;
    job.header = !values.noHeader;
    if (values.xsl) {
        job.xslt = true;
        job.xslpass = *values.xsl;
    }
    request.quiet = values.quiet;
    job.strict = values.strict;
    if (values.encoding == "windows-31j") job.encoding = DocumentEncoding::Windows31j;
    if (values.encoding == "utf-8") job.encoding = DocumentEncoding::Utf8;
    job.quotes = values.quotes;
    if (values.inputEncoding == "cp932") job.input_encoding = InputEncoding::Cp932;
    if (values.inputEncoding == "utf-8") job.input_encoding = InputEncoding::Utf8;
    job.xml_names = values.xmlNames;
    if (batch) {
        job.command_line = true;
        return PlannedBatch(t, std::move(request), output->count() > 0, std::move(moreInputs),
                            values.outputDir);
    }
    if (output->count() == 0 && job.csvpass == "-") return Refused(t, t.stdinNeedsOutput);
    if (output->count() == 0) {
        job.xmlpass = DistinctPartnerPath(job.csvpass, ".csv", ".xml");
        if (job.xmlpass.empty()) return Refused(t, t.noPartnerPath);
    }
    if (!values.overwriteCsv && IsExistingCsv(job.xmlpass)) return Refused(t, t.outputIsCsv);
    job.command_line = true;
    return {std::move(request), 0};
}

}  // namespace tavren::cli
