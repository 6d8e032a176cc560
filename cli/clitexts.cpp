// SPDX-License-Identifier: MIT
#include "cli/clitexts.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <regex>
#include <string_view>

namespace tavren::cli {

// The arguments come in the order in which POSIX ranks these variables, and the first one that
// holds a value decides alone. With LC_ALL=C and LANG=ja_JP.UTF-8 the result is English, because
// LANG is not reached. Taking the values as arguments keeps the choice independent of the process
// environment.
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        // An empty variable counts as unset and passes the decision on: LC_ALL="" with
        // LANG=ja_JP.UTF-8 gives Japanese. The null test has to come first, since the second test
        // reads the character.
        if (value == nullptr || *value == '\0') continue;
        // Only the beginning is compared, in exact case, so "ja", "ja_JP.UTF-8" and "ja_JP.eucJP"
        // all choose Japanese. The character set named in the locale plays no part in the choice.
        return std::string_view(value).starts_with("ja") ? Language::Japanese : Language::English;
    }
    // Reached only when all three are unset or empty.
    return Language::English;
}

Language LanguageFromEnvironment() {
    // getenv gives null for an unset variable, which LanguageOfLocale accepts. The pointers are
    // used only during this call and not kept, so later changes to the environment cannot leave
    // one dangling.
    return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

namespace {

// The initialisers must stay in the order in which Texts declares its members, and one that is
// left out compiles without a text of its own. Adjacent literals are joined with nothing between
// them, so a piece that ends without \n needs its own trailing space. %1 to %3 stand for file or
// folder names and are told apart by number, not position: batchInputIsOutput names %2 before %1.
// The footer repeats behaviour that is coded elsewhere, such as the exit statuses 0 and 1 that
// RunBatch returns, so a change there needs a change here.
const Texts kEnglish{
    .description =
        "Converts a Shift-JIS CSV file into a Shift-JIS XML document, as the Tavren window "
        "does.",
    .footer =
        "INPUT is read as UTF-8 when it begins with a UTF-8 byte-order mark or is valid UTF-8\n"
        "throughout, as Shift-JIS (Windows code page 932) otherwise (see --input-encoding),\n"
        "with CR LF or CR line ends (LF in an input without any CR), and may hold at most\n"
        "201 lines. Every comma separates two fields (with --quotes, a value in double\n"
        "quotes may hold commas); nothing is trimmed. The first line names the columns,\n"
        "and each later line becomes one line element holding one element per non-empty\n"
        "value. OUTPUT is written in Shift-JIS (see --encoding) with CR LF line ends; an\n"
        "existing OUTPUT is replaced without asking, but an existing file whose name ends\n"
        "in .csv only with --overwrite-csv, and never the INPUT file itself. INPUT - reads\n"
        "standard input; OUTPUT - writes standard output once the whole input is read.\n"
        "\n"
        "The run's message is written in UTF-8: on standard output when the document was\n"
        "written (on standard error when OUTPUT is -), on standard error otherwise. Warnings\n"
        "about the document follow on standard error, one line each beginning with \"注意: \":\n"
        "an input read as UTF-8, text that looks like another code page, tab separation,\n"
        "names that are not XML names or were changed by --xml-names, LF line ends, quoted\n"
        "values cut at a comma, values beyond the first line's, control characters in\n"
        "values, empty rows, characters written as references, and characters that readers\n"
        "taking \"shift-jis\" strictly (libxml2 and the tools built on it, Java) refuse or\n"
        "change. They leave the exit status 0 (see --strict); -q does not silence them.\n"
        "\n"
        "With --output-dir DIR or --each, every operand is an INPUT, converted as a run of\n"
        "its own would convert it, several at a time. Each file gets one line, beginning\n"
        "with its INPUT and followed by its message and warnings: on standard output when\n"
        "its document was written, on standard error otherwise; one failure stops no other\n"
        "file. A summary line ends the run. Two INPUTs with the same output (names that\n"
        "differ only in case count as the same), or an INPUT that another one's document\n"
        "would replace, make a usage error before anything is written. The exit status is\n"
        "0 when every document was written, 1 when any file failed.\n"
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
    .strictOption =
        "Write nothing and fail when the document would need a\n"
        "warning; an existing OUTPUT stays as it was",
    .encodingOption =
        "Encoding of the document: shift-jis (the default, the\n"
        "window's bytes), windows-31j (the same bytes, declared by\n"
        "the registered name of code page 932) or utf-8",
    .quotesOption =
        "Read each line as a spreadsheet writes it: a value in\n"
        "double quotes may hold commas, and \"\" in it is one quote",
    .overwriteCsvOption =
        "Let the document replace an existing OUTPUT whose name\n"
        "ends in .csv (in any case); without it, that is a usage error",
    .inputEncodingOption =
        "Encoding of INPUT: auto (the default: UTF-8 when it\n"
        "begins with a UTF-8 byte-order mark or is valid UTF-8\n"
        "throughout, Shift-JIS otherwise), cp932 or utf-8",
    .xmlNamesOption =
        "Make each name of the first line an XML name: a character\n"
        "a name cannot hold becomes _, a name that cannot start so\n"
        "gets _ in front, an empty name becomes its td number; each\n"
        "changed name is listed in a warning",
    .inputArgument = "CSV file to read",
    .outputArgument =
        "XML file to write (default: INPUT with every \".csv\"\n"
        "replaced by \".xml\", exact case)",
    .versionPrefix = "tavren-convert ",
    .seeHelp = "Run with --help for more information.",
    .noPartnerPath =
        "INPUT holds no \".csv\" to replace by \".xml\", so the\n"
        "output would replace the input; give OUTPUT.",
    .stdinNeedsOutput = "INPUT is standard input (-); give OUTPUT.",
    .outputIsCsv =
        "OUTPUT is an existing CSV file, which the document would\n"
        "replace; give an OUTPUT that ends in .xml, or add --overwrite-csv\n"
        "if that file is meant to be replaced.",
    .outputDirOption =
        "Convert every operand as an INPUT into the folder DIR,\n"
        "each named by its file name with every \".csv\" replaced\n"
        "by \".xml\"",
    .eachOption =
        "Convert every operand as an INPUT into its default\n"
        "OUTPUT beside it (tavren-convert --each *.csv)",
    .eachWithOutputDir = "--each and --output-dir cannot be used together.",
    .outputDirNotFolder = "--output-dir: %1 is not a folder.",
    .batchNoPartnerPath =
        "%1 holds no \".csv\" to replace by \".xml\"; rename it or\n"
        "convert it on its own with an OUTPUT.",
    .batchSameOutput = "%1 and %2 would both be written to %3; nothing was converted.",
    .batchInputIsOutput = "%2 is the file that the document of %1 replaces; nothing was converted.",
};

// Holds the same members as kEnglish, and a new text has to be added to both tables. The %1 to %3
// of a message must mean the same thing in both, although each language may place them where its
// grammar wants them. Line breaks are set by hand for this language and need not fall where the
// English ones do. Option names, encoding names and element names such as td1 stay untranslated,
// because they are what the user types or finds in the document.
const Texts kJapanese{
    .description =
        "Shift-JIS の CSV ファイルを、Tavren のウィンドウと同じ変換で Shift-JIS の XML "
        "文書に変換します。",
    .footer =
        "INPUT は、UTF-8 のバイト順マークで始まるか全体が UTF-8 として正しければ UTF-8、\n"
        "それ以外は Shift-JIS (Windows コードページ 932) として読み (--input-encoding\n"
        "を参照)、改行は CR LF または CR (CR のない入力では LF) で、201 行まで\n"
        "扱えます。カンマはすべてフィールドの区切りで (--quotes を付けると引用符で\n"
        "囲んだ値はカンマを含めます)、空白の除去はありません。1 行目が列の名前になり、\n"
        "2 行目以降の各行が、空でない値ごとに 1 つの要素を持つ行要素になります。\n"
        "OUTPUT は Shift-JIS (--encoding を参照)、改行 CR LF で書き込み、\n"
        "既存の OUTPUT は確認なしに置き換えます (ただし名前が .csv で終わる既存の\n"
        "ファイルは --overwrite-csv を付けたときだけで、INPUT のファイルそのものは\n"
        "置き換えません)。INPUT を - にすると標準入力から読み、\n"
        "OUTPUT を - にすると入力全体を読んでから標準出力に書き出します。\n"
        "\n"
        "実行結果のメッセージは UTF-8 で出力します。文書を書き込んだときは標準出力に\n"
        "(OUTPUT が - のときは標準エラー出力に)、それ以外は標準エラー出力に出ます。\n"
        "文書に注意する点があるときは、その後に「注意: 」で始まる行が標準エラー出力に\n"
        "続きます: UTF-8 として読んだ入力、別の文字コードのような文字列、タブ区切り、\n"
        "XML の名前として使えないタグ名と --xml-names で変えた名前、LF の行末、カンマで\n"
        "切れた引用符付きの値、1 行目より多い値、値の中の制御文字、空の行、文字参照で\n"
        "書いた文字、\"shift-jis\" を厳密に読むソフト (libxml2 とそれを使うツール、Java)\n"
        "が読めないか別の文字に変える文字。終了ステータスは 0 のままで\n"
        "(--strict を参照)、-q でも表示されます。\n"
        "\n"
        "--output-dir DIR または --each を付けると、引数はすべて INPUT になり、それぞれ\n"
        "単独で実行したときと同じに、いくつかずつ並べて変換します。ファイルごとに、\n"
        "INPUT で始まりメッセージと注意が続く 1 行を、文書を書き込んだときは標準出力に、\n"
        "それ以外は標準エラー出力に出します。1 つの失敗で他のファイルは止まりません。\n"
        "最後に集計の 1 行が出ます。出力が同じになる INPUT が 2 つある (大文字・小文字\n"
        "だけの違いも同じとみなします) か、ある INPUT が別の INPUT の文書で置き換わる\n"
        "ときは、何も書き込まずにコマンドラインの誤りになります。終了ステータスは、\n"
        "すべての文書を書き込んだとき 0、1 つでも失敗したとき 1 です。\n"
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
    .strictOption =
        "文書に注意する点があるときは何も書き込まずに\n"
        "失敗します。既存の OUTPUT はそのまま残ります",
    .encodingOption =
        "文書の文字コード: shift-jis (既定値。ウィンドウと\n"
        "同じバイト列)、windows-31j (同じバイト列を\n"
        "コードページ 932 の登録名で宣言)、utf-8",
    .quotesOption =
        "各行を表計算ソフトが書くとおりに読みます。引用符で\n"
        "囲んだ値はカンマを含められ、その中の \"\" は引用符 1 つです",
    .overwriteCsvOption =
        "名前が .csv で終わる (大文字・小文字を問わず) 既存の\n"
        "OUTPUT を文書で置き換えます。付けないときは使い方の誤りです",
    .inputEncodingOption =
        "INPUT の文字コード: auto (既定値。UTF-8 のバイト順\n"
        "マークで始まるか全体が UTF-8 として正しければ UTF-8、\n"
        "それ以外は Shift-JIS)、cp932、utf-8",
    .xmlNamesOption =
        "1 行目の名前を XML の名前にします。名前に使えない文字は\n"
        "_ に、名前の先頭に使えない文字で始まる名前は前に _ を\n"
        "付け、空の名前は td 番号にします。変えた名前は注意の\n"
        "行に挙げます",
    .inputArgument = "読み込む CSV ファイル (必須)",
    .outputArgument =
        "書き込む XML ファイル (既定値: INPUT の中の \".csv\" を\n"
        "すべて \".xml\" に置き換えたもの。大文字・小文字は区別します)",
    .versionPrefix = "tavren-convert バージョン ",
    .seeHelp = "詳しくは --help を付けて実行してください。",
    .noPartnerPath =
        "INPUT に \".xml\" に置き換える \".csv\" がないため、出力が入力を\n"
        "置き換えてしまいます。OUTPUT を指定してください。",
    .stdinNeedsOutput = "INPUT が標準入力 (-) です。OUTPUT を指定してください。",
    .outputIsCsv =
        "OUTPUT が既存の CSV ファイルなので、文書で置き換えてしまいます。\n"
        ".xml で終わる OUTPUT を指定するか、置き換えてよいときは\n"
        "--overwrite-csv を付けてください。",
    .outputDirOption =
        "引数をすべて INPUT としてフォルダー DIR に変換します。\n"
        "名前はファイル名の \".csv\" をすべて \".xml\" に\n"
        "置き換えたものです",
    .eachOption =
        "引数をすべて INPUT として、それぞれ既定の OUTPUT\n"
        "(同じフォルダー) に変換します (tavren-convert --each *.csv)",
    .eachWithOutputDir = "--each と --output-dir は一緒に使えません。",
    .outputDirNotFolder = "--output-dir: %1 はフォルダーではありません。",
    .batchNoPartnerPath =
        "%1 に \".xml\" に置き換える \".csv\" がありません。名前を変えるか、\n"
        "OUTPUT を指定して単独で変換してください。",
    .batchSameOutput = "%1 と %2 はどちらも %3 に書き込まれます。何も変換しませんでした。",
    .batchInputIsOutput = "%2 は %1 の文書で置き換わるファイルです。何も変換しませんでした。",
};

// CLI11's usage errors, as its what() gives them, and their Japanese form ($1...
// are the parts the pattern captures). The first pattern that matches the whole
// message is used.
struct ErrorForm {
    // An ECMAScript regular expression, the default grammar of std::regex. The table writes these
    // as raw strings, so that \d and \{ need no doubled backslashes.
    const char* pattern;
    // A format string for std::smatch::format, where $1 is the first captured group. A digit must
    // not directly follow a placeholder, since it could be read as part of the group's number.
    const char* japanese;
};
// Order matters, because the loose forms at the end fit many texts: "Could not convert: --root = a
// excludes b" also matches the "excludes" pattern, and only the earlier entry reports it as a bad
// value. New specific forms therefore belong above the loose ones. Parts that the Japanese does
// not use are left uncaptured, like the count before "required" or (?:was|were), which keeps the
// group numbers in step with the $ numbers. The value in the "Could not convert" form is (.*)
// rather than (.+), so that an empty value is still recognised.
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
    {R"((.+): (.+) not in \{(.+)\})", "$1 に値「$2」は使えません ($3 のどれかです)。"},
    {R"((.+) requires (.+))", "$1 には $2 も必要です。"},
    {R"((.+) excludes (.+))", "$1 と $2 は一緒に使えません。"},
};

}  // namespace

// The reference is to one of the two constant tables above, so callers may keep it while the
// program runs. Any value other than Japanese gets the English table.
const Texts& TextsFor(Language language) {
    return language == Language::Japanese ? kJapanese : kEnglish;
}

std::string UsageError(const std::string& cli11Message, Language language) {
    // CLI11 words its messages in English already, so they pass through unchanged and no pattern
    // is tried.
    if (language == Language::English) return cli11Message;
    for (const ErrorForm& form : kErrorForms) {
        // The match holds iterators into cli11Message, not copies of its text, so it has to be
        // used while that string is alive, as it is here.
        std::smatch match;
        // regex_match has to cover the message from end to end, so a form never translates just a
        // part and drops the rest. The dot does not match a line break, so a message with one
        // inside a captured part falls through to the general text below. The expression is built
        // anew for each try, which costs little because this runs only for a usage error.
        if (std::regex_match(cli11Message, match, std::regex(form.pattern))) {
            // For "--root: 1 required TEXT missing" the groups are "--root" and "TEXT", and the
            // result is "--root に TEXT の値がありません。".
            return match.format(form.japanese);
        }
    }
    // The patterns depend on CLI11's exact wording. A message that none of them knows, for
    // instance after the library rephrases it, is shown in English behind a Japanese lead-in, so
    // that the user still learns the cause.
    return "コマンドラインが正しくありません: " + cli11Message;
}

// Has to run before the program adds its options, because the group set at the end is a default
// that CLI11 copies into each option as it is created. Options that exist by then keep the group
// they have, including the help flag that the constructor of CLI::App makes.
void ApplyLabels(CLI::App& app, const Texts& texts) {
    // This is a shared pointer to the formatter that the app itself uses, so the labels set
    // through it take effect without handing it back.
    const auto formatter = app.get_formatter();
    // The first argument is the key that CLI11 looks up, and it prints the key itself when no
    // label is stored for it. The keys therefore stay in English, exactly as the library spells
    // them, whatever the language.
    formatter->label("Usage", texts.usageLabel);
    // This replaces the word in brackets on the usage line, as in "[OPTIONS]". The heading above
    // the list of options is a group name instead and is set separately below.
    formatter->label("OPTIONS", texts.optionsMark);
    formatter->label("Positionals", texts.positionalsGroup);
    // An empty text is stored as a label too and hides the word, which the Japanese table relies
    // on. Skipping the call for an empty text would bring the English word back.
    formatter->label("REQUIRED", texts.requiredMark);
    app.option_defaults()->group(texts.optionsGroup);
}

}  // namespace tavren::cli
