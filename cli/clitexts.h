// SPDX-License-Identifier: MIT
// The texts tavren-convert shows about its own command line (the help, the usage
// errors and the version line) in English and in Japanese, and the choice between
// the two from the user's locale. The messages of the conversion run itself are
// the window's, in Japanese whatever the locale.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace tavren::cli {

enum class Language { English, Japanese };

// The language of the locale's messages: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty decides, Japanese when it begins with "ja". Null or
// empty values count as unset; with none set the language is English.
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The same from the process environment.
Language LanguageFromEnvironment();

struct Texts {
    // Help: the lines above and below the option list.
    const char* description;
    const char* footer;
    // Help: the headings and marks CLI11 writes, by their CLI11 label.
    const char* usageLabel;        // "Usage"
    const char* optionsMark;       // "OPTIONS" in the usage line
    const char* positionalsGroup;  // heading of INPUT and OUTPUT
    const char* optionsGroup;      // heading of the options
    const char* requiredMark;      // "REQUIRED" after INPUT (may be empty)
    // Help: one description per option (the table of cli/optiontable.h points
    // to each) and per argument.
    const char* helpOption;
    const char* versionOption;
    const char* rootOption;
    const char* lineOption;
    const char* noHeaderOption;
    const char* xslOption;
    const char* quietOption;
    const char* strictOption;
    const char* encodingOption;
    const char* quotesOption;
    const char* overwriteCsvOption;
    const char* inputEncodingOption;
    const char* xmlNamesOption;
    const char* inputArgument;
    const char* outputArgument;
    // --version prints this followed by the version number.
    const char* versionPrefix;
    // Usage errors: the line after each one, and the error of an INPUT from which
    // no OUTPUT can be derived.
    const char* seeHelp;
    const char* noPartnerPath;
    const char* stdinNeedsOutput;  // INPUT is "-" and OUTPUT is not given
    const char* outputIsCsv;       // OUTPUT is an existing .csv file, without --overwrite-csv
    // A batch (--output-dir, --each): the options' help, and its usage errors,
    // in which %1, %2 and %3 stand for the files named.
    const char* outputDirOption;
    const char* eachOption;
    const char* eachWithOutputDir;
    const char* outputDirNotFolder;  // %1 the folder
    const char* batchNoPartnerPath;  // %1 the input
    const char* batchSameOutput;     // %1 and %2 the inputs, %3 their output
    const char* batchInputIsOutput;  // %2 the input that %1's document replaces
};

const Texts& TextsFor(Language language);

// A usage error that CLI11 reported (its what() text) in the given language.
// Japanese knows the forms of CLI11's errors; any other is kept in English
// behind a Japanese lead-in, so nothing the user needs is lost.
std::string UsageError(const std::string& cli11Message, Language language);

// Puts the headings, marks and option group of `texts` on `app`. Call before
// adding options: an option takes its group when it is added.
void ApplyLabels(CLI::App& app, const Texts& texts);

}  // namespace tavren::cli
