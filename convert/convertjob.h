// SPDX-License-Identifier: MIT
// The job of one conversion run and what the run reports: the inputs, the
// outcomes, the message texts and the operation that shows them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tavren {

// The encoding that the document is written in and that its declaration names.
enum class DocumentEncoding {
    ShiftJis,    // code page 932 bytes, declared "shift-jis" (as the window writes)
    Windows31j,  // the same bytes, declared "windows-31j"
    Utf8,        // UTF-8, declared "UTF-8"
};

// How the input's bytes are read: as the input shows (a UTF-8 byte-order
// mark, or the whole input valid UTF-8 with at least one character beyond
// ASCII, reads as UTF-8; anything else as code page 932), or as one of the two.
enum class InputEncoding {
    Auto,
    Cp932,
    Utf8,
};

// The inputs of one run: what the window asks for, then the options of
// tavren-convert. Texts are Unicode, held as UTF-8.
struct ConvertJob {
    std::string csvpass;            // path of the CSV input file
    std::string xmlpass;            // path of the XML output file
    std::string roottag = "root";   // name of the document's root element
    std::string linetag = "line";   // name of the element that wraps each CSV line
    std::string xslpass = "*.xsl";  // stylesheet reference
    bool xslt = false;              // write the xml-stylesheet instruction
    bool header = true;             // line 0 supplies the element names

    // Options of tavren-convert; the window leaves them as they are.
    DocumentEncoding encoding = DocumentEncoding::ShiftJis;
    bool strict = false;        // write nothing when the run has something to warn of
    bool quotes = false;        // read each line as a spreadsheet writes it (RFC 4180)
    bool command_line = false;  // "-" names standard input or output; warnings name options
    InputEncoding input_encoding = InputEncoding::Auto;  // the window always takes Auto
    bool xml_names = false;  // make line 0's names XML names (see convert/xml/xmlnames.h)
};

// What a run ended with; every run reports exactly one.
enum class Outcome {
    Completed,         // the document has been written
    MissingPath,       // an input or output path is empty
    MissingTag,        // a tag name is empty
    UnencodableName,   // a tag name or the stylesheet reference cannot be written in CP932
    InputUnreadable,   // the input cannot be opened or read
    TooManyLines,      // the input has more than 201 lines
    InputTooLarge,     // the input holds more bytes than a run reads (kMaxInputBytes)
    InvalidInput,      // the input holds bytes that are not CP932
    OutputUnwritable,  // the output cannot be created or written
    UnclosedQuote,     // with quotes read, a line ends inside a quoted value
    NotWritten,        // strict: the document would have needed warnings
    SameAsInput,       // the output is the input file itself, by whatever path
};

// The message texts. A report's first line is one of these; further lines may
// name the path, the line or the system's reason. After "変換が完了しました。"
// and "書き出しませんでした。..." come the warnings, one line each, each
// beginning with "注意: " (see convert/findings/findings.h).
namespace msg {
inline constexpr std::string_view kMissingPath = "入出力ファイルを指定してください。";
inline constexpr std::string_view kMissingTag = "タグ名を記入してください。";
inline constexpr std::string_view kCompleted = "変換が完了しました。";
inline constexpr std::string_view kInputUnreadable = "入力ファイルを読み込めません。";
inline constexpr std::string_view kTooManyLines =
    "入力ファイルの行数が多すぎます。201行までにしてください。";
inline constexpr std::string_view kInputTooLarge = "入力ファイルが大きすぎます。";
inline constexpr std::string_view kInvalidInput =
    "入力ファイルにShift-JISとして読めない部分があります。";
inline constexpr std::string_view kInvalidUtf8Input =
    "入力ファイルにUTF-8として読めない部分があります。";
inline constexpr std::string_view kUtf16Input =
    "入力ファイルはUTF-16で書かれているため読めません。UTF-8かShift-JISで保存し直してください。";
inline constexpr std::string_view kUnencodableColumnName =
    "1行目のタグ名に、Shift-JIS（コードページ932）で表せない文字があります。要素名には"
    "数値文字参照を使えません。";
inline constexpr std::string_view kUnencodableName =
    "タグ名またはXSLTの指定にShift-JISで表せない文字があります。";
inline constexpr std::string_view kOutputUnwritable = "出力ファイルに書き込めません。";
inline constexpr std::string_view kUnclosedQuote = "入力ファイルに閉じていない引用符があります。";
inline constexpr std::string_view kSameAsInput = "出力ファイルが入力ファイルと同じです。";
inline constexpr std::string_view kNotWritten =
    "書き出しませんでした。文書に注意する点があります。";
}  // namespace msg

// Whether the document carries the xml-stylesheet instruction: asked for, and
// with a reference to write.
inline bool WritesStylesheet(const ConvertJob& job) {
    return job.xslt && !job.xslpass.empty();
}

// Shows one message: the text (UTF-8) and the outcome it belongs to. The window
// turns it into a message box captioned "Tavren" with one OK button and no icon.
using ShowMessage = std::function<void(const std::string& text, Outcome outcome)>;

}  // namespace tavren
