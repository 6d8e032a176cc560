// SPDX-License-Identifier: MIT
// The options of tavren-convert in one table: their names, the name of their
// value, the values they allow and their help text in each language. The
// parser adds them from it in its order, which is the order of the option
// list in --help; the manual pages and the help page are checked against it.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "cli/clitexts.h"

namespace tavren::cli {

// The options' values as the command line gives them: a value option holds a
// value only when it was given (an empty one included), a flag is true when
// it was given.
struct OptionValues {
    std::optional<std::string> root;
    std::optional<std::string> line;
    bool noHeader = false;
    std::optional<std::string> xsl;
    bool quiet = false;
    bool strict = false;
    std::optional<std::string> encoding;
    bool quotes = false;
    bool overwriteCsv = false;
    std::optional<std::string> inputEncoding;
    bool xmlNames = false;
    std::optional<std::string> outputDir;
    bool each = false;
};

// What an option is: the help and the version line end the command line; a
// flag sets a bool; a value option takes one value.
enum class OptionKind { Help, Version, Flag, Value };

struct OptionRow {
    OptionKind kind;
    const char* names;      // as CLI11 takes them: "-q,--quiet"
    const char* valueName;  // the value's name in --help ("NAME"); null for the others
    std::span<const char* const> choices;             // the values allowed; empty: any
    const char* Texts::*help;                         // the help text, in each language
    bool OptionValues::*flag;                         // a Flag's place
    std::optional<std::string> OptionValues::*value;  // a Value's place
};

inline constexpr std::array<const char*, 3> kEncodings{"shift-jis", "windows-31j", "utf-8"};
inline constexpr std::array<const char*, 3> kInputEncodings{"auto", "cp932", "utf-8"};

inline constexpr std::array<OptionRow, 15> kOptions{{
    {OptionKind::Help, "-h,--help", nullptr, {}, &Texts::helpOption, nullptr, nullptr},
    {OptionKind::Version, "--version", nullptr, {}, &Texts::versionOption, nullptr, nullptr},
    {OptionKind::Value, "--root", "NAME", {}, &Texts::rootOption, nullptr, &OptionValues::root},
    {OptionKind::Value, "--line", "NAME", {}, &Texts::lineOption, nullptr, &OptionValues::line},
    {OptionKind::Flag,
     "--no-header",
     nullptr,
     {},
     &Texts::noHeaderOption,
     &OptionValues::noHeader,
     nullptr},
    {OptionKind::Value, "--xsl", "HREF", {}, &Texts::xslOption, nullptr, &OptionValues::xsl},
    {OptionKind::Flag,
     "-q,--quiet",
     nullptr,
     {},
     &Texts::quietOption,
     &OptionValues::quiet,
     nullptr},
    {OptionKind::Flag,
     "--strict",
     nullptr,
     {},
     &Texts::strictOption,
     &OptionValues::strict,
     nullptr},
    {OptionKind::Value, "--encoding", "ENCODING", kEncodings, &Texts::encodingOption, nullptr,
     &OptionValues::encoding},
    {OptionKind::Flag,
     "--quotes",
     nullptr,
     {},
     &Texts::quotesOption,
     &OptionValues::quotes,
     nullptr},
    {OptionKind::Flag,
     "--overwrite-csv",
     nullptr,
     {},
     &Texts::overwriteCsvOption,
     &OptionValues::overwriteCsv,
     nullptr},
    {OptionKind::Value, "--input-encoding", "ENCODING", kInputEncodings,
     &Texts::inputEncodingOption, nullptr, &OptionValues::inputEncoding},
    {OptionKind::Flag,
     "--xml-names",
     nullptr,
     {},
     &Texts::xmlNamesOption,
     &OptionValues::xmlNames,
     nullptr},
    {OptionKind::Value,
     "--output-dir",
     "DIR",
     {},
     &Texts::outputDirOption,
     nullptr,
     &OptionValues::outputDir},
    {OptionKind::Flag, "--each", nullptr, {}, &Texts::eachOption, &OptionValues::each, nullptr},
}};

}  // namespace tavren::cli
