// SPDX-License-Identifier: MIT
#include "cli/clitexts.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <regex>
#include <string_view>

namespace tavren::cli {

Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value == nullptr || *value == '\0') continue;
        return std::string_view(value).starts_with("ja") ? Language::Japanese : Language::English;
    }
    return Language::English;
}

Language LanguageFromEnvironment() {
    return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

namespace {

const Texts kEnglish{
    .description =
        "Converts a Shift-JIS CSV file into a Shift-JIS XML document, as the Tavren window "
        "does.",
    .footer =
        "INPUT is read as Shift-JIS (Windows code page 932), with CR LF or CR line ends, and "
        "may\n"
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
        "  2  the command line is not usable",
    .usageLabel = "Usage",
    .optionsMark = "OPTIONS",
    .positionalsGroup = "Positionals",
    .optionsGroup = "Options",
    .requiredMark = "REQUIRED",
    .helpOption = "Print this help and exit",
    .versionOption = "Print the program's version and exit",
    .rootOption = "Name of the document's root element (default: root)",
    .lineOption = "Name of the element that wraps each CSV line (default: line)",
    .noHeaderOption =
        "Do not take the element names from the first line: name the\n"
        "columns td1, td2, ... and convert the first line as data",
    .xslOption =
        "Write the instruction <?xml-stylesheet type=\"text/xsl\"\n"
        "href=\"HREF\" ?> after the XML declaration; HREF is written\n"
        "as given (an empty HREF writes no instruction)",
    .quietOption = "Print nothing when the document was written",
    .inputArgument = "CSV file to read",
    .outputArgument =
        "XML file to write (default: INPUT with every \".csv\"\n"
        "replaced by \".xml\", exact case)",
    .versionPrefix = "tavren-convert ",
    .seeHelp = "Run with --help for more information.",
    .noPartnerPath =
        "INPUT holds no \".csv\" to replace by \".xml\", so the\n"
        "output would replace the input; give OUTPUT.",
};

const Texts kJapanese{
    .description =
        "Shift-JIS の CSV ファイルを、Tavren のウィンドウと同じ変換で Shift-JIS の XML "
        "文書に変換します。",
    .footer =
        "INPUT は Shift-JIS (Windows コードページ 932)、改行は CR LF または CR "
        "として読み込み、\n"
        "201 行まで扱えます。カンマはすべてフィールドの区切りで、引用符による囲みも\n"
        "空白の除去もありません。1 行目が列の名前になり、2 行目以降の各行が、空でない\n"
        "値ごとに 1 つの要素を持つ行要素になります。OUTPUT は Shift-JIS、改行 CR LF "
        "で\n"
        "書き込み、既存の OUTPUT は確認なしに置き換えます。\n"
        "\n"
        "実行結果のメッセージは UTF-8 で出力します。文書を書き込んだときは標準出力に、\n"
        "それ以外は標準エラー出力に出ます。\n"
        "\n"
        "終了ステータス:\n"
        "  0  文書を書き込みました\n"
        "  1  変換に失敗しました (理由は標準エラー出力のメッセージにあります)\n"
        "  2  コマンドラインが正しくありません",
    .usageLabel = "使い方",
    .optionsMark = "オプション",
    .positionalsGroup = "引数",
    .optionsGroup = "オプション",
    // CLI11 pads the names to their column by bytes, so a Japanese mark after INPUT
    // would push its description out of line; INPUT's description says it instead.
    .requiredMark = "",
    .helpOption = "このヘルプを表示して終了します",
    .versionOption = "プログラムのバージョンを表示して終了します",
    .rootOption = "文書のルート要素の名前 (既定値: root)",
    .lineOption = "CSV の各行を囲む要素の名前 (既定値: line)",
    .noHeaderOption =
        "1 行目から要素名を取らず、列を td1, td2, ... と\n"
        "名付け、1 行目もデータとして変換します",
    .xslOption =
        "XML 宣言の次に処理命令\n"
        "<?xml-stylesheet type=\"text/xsl\" href=\"HREF\" ?>\n"
        "を書き込みます。HREF は指定したとおりに書き込み、\n"
        "空の HREF では処理命令を書き込みません",
    .quietOption = "文書を書き込んだときに何も表示しません",
    .inputArgument = "読み込む CSV ファイル (必須)",
    .outputArgument =
        "書き込む XML ファイル (既定値: INPUT の中の \".csv\" を\n"
        "すべて \".xml\" に置き換えたもの。大文字・小文字は区別します)",
    .versionPrefix = "tavren-convert バージョン ",
    .seeHelp = "詳しくは --help を付けて実行してください。",
    .noPartnerPath =
        "INPUT に \".xml\" に置き換える \".csv\" がないため、出力が入力を\n"
        "置き換えてしまいます。OUTPUT を指定してください。",
};

// CLI11's usage errors, as its what() gives them, and their Japanese form ($1...
// are the parts the pattern captures). The first pattern that matches the whole
// message is used.
struct ErrorForm {
    const char* pattern;
    const char* japanese;
};
const ErrorForm kErrorForms[] = {
    {R"((.+) is required)", "$1 を指定してください。"},
    {R"(The following arguments? (?:was|were) not expected: (.+))", "次の引数は使えません: $1"},
    {R"((.+): \d+ required (.+) missing)", "$1 に $2 の値がありません。"},
    {R"((.+): At Most (\d+) required but received (\d+))",
     "$1 は $2 回までしか指定できません ($3 回指定されています)。"},
    {R"((.+): At least (\d+) required but received (\d+))",
     "$1 には $2 個以上の値が必要です ($3 個指定されています)。"},
    {R"(Expected exactly (\d+) arguments to (.+), got (\d+))",
     "$2 には $1 個の値が必要です ($3 個指定されています)。"},
    {R"(Could not convert: (.+) = (.*))", "$1 に値「$2」は使えません。"},
    {R"((.+): too many inputs for a flag)", "$1 は値を取りません。"},
    {R"((.+): Should be true/false or a number)",
     "$1 の値は true、false または数でなければなりません。"},
    {R"(The value (.+) is not an allowed value for (.+))", "$2 に値「$1」は使えません。"},
    {R"((.+) requires (.+))", "$1 には $2 も必要です。"},
    {R"((.+) excludes (.+))", "$1 と $2 は一緒に使えません。"},
};

}  // namespace

const Texts& TextsFor(Language language) {
    return language == Language::Japanese ? kJapanese : kEnglish;
}

std::string UsageError(const std::string& cli11Message, Language language) {
    if (language == Language::English) return cli11Message;
    for (const ErrorForm& form : kErrorForms) {
        std::smatch match;
        if (std::regex_match(cli11Message, match, std::regex(form.pattern))) {
            return match.format(form.japanese);
        }
    }
    return "コマンドラインが正しくありません: " + cli11Message;
}

void ApplyLabels(CLI::App& app, const Texts& texts) {
    const auto formatter = app.get_formatter();
    formatter->label("Usage", texts.usageLabel);
    formatter->label("OPTIONS", texts.optionsMark);
    formatter->label("Positionals", texts.positionalsGroup);
    formatter->label("REQUIRED", texts.requiredMark);
    app.option_defaults()->group(texts.optionsGroup);
}

}  // namespace tavren::cli
