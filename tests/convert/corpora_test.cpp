// SPDX-License-Identifier: MIT
// How often real code page 932 text is valid UTF-8 as well, on the Japanese
// text that Debian's dictionary packages ship (skkdic, skkdic-extra,
// kakasi-dic, naist-jdic, mecab-ipadic, in EUC-JP, turned into code page 932
// here) and on the project's own code page 932 files: no such input may read
// as UTF-8, and none may look like text of another 8-bit code page.
#include <dirent.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/convertjob.h"
#include "convert/csv/csvlines.h"
#include "convert/csv/inputencoding.h"
#include "convert/csv/lineshape.h"
#include "convert/findings/findings.h"
#include "tests/support/files.h"

namespace tavren {
namespace {

// The files of the dictionary packages (those that are installed).
std::vector<std::string> DictionaryFiles() {
    std::vector<std::string> files;
    for (const char* dir : {"/usr/share/skk", "/usr/share/kakasi",
                            "/usr/share/chasen/dic/naist-jdic", "/usr/share/mecab/dic/ipadic"}) {
        DIR* d = ::opendir(dir);
        if (d == nullptr) continue;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // kanwadict is kakasi's binary form of its dictionary.
            if (name == "." || name == ".." || name == "kanwadict") continue;
            const std::string path = std::string(dir) + "/" + name;
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
        }
        ::closedir(d);
    }
    return files;
}

// One EUC-JP line in code page 932, or false when iconv cannot take it.
bool ToCp932(iconv_t cd, const std::string& line, std::string& out) {
    out.assign(line.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(line.data());
    std::size_t in_left = line.size();
    char* o = out.data();
    std::size_t out_left = out.size();
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(cd, &in, &in_left, &o, &out_left) == static_cast<std::size_t>(-1)) return false;
    out.resize(out.size() - out_left);
    return true;
}

struct Tally {
    std::size_t files = 0;
    std::size_t inputs = 0;       // inputs of up to 201 lines
    std::size_t lines = 0;        // lines beyond ASCII
    std::size_t utf8_lines = 0;   // of those, valid UTF-8 as well
    std::size_t utf8_inputs = 0;  // inputs that would read as UTF-8
    std::size_t look_alikes = 0;  // inputs with the look-alike warning
    std::vector<std::string> utf8_examples;
};

bool BeyondAscii(const std::string& s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

// Looks at code page 932 lines as inputs of up to 201 lines each, CR LF.
void LookAt(const std::vector<std::string>& lines, Tally& t) {
    for (const std::string& line : lines) {
        if (!BeyondAscii(line)) continue;
        ++t.lines;
        InputFacts one;
        one.Feed(line.data(), line.size());
        one.End();
        if (one.valid_utf8()) {
            ++t.utf8_lines;
            if (t.utf8_examples.size() < 5) t.utf8_examples.push_back(line);
        }
    }
    for (std::size_t at = 0; at < lines.size(); at += kMaxLines) {
        std::string input;
        for (std::size_t i = at; i < lines.size() && i < at + kMaxLines; ++i) {
            input += lines[i] + "\r\n";
        }
        ++t.inputs;
        LineStore store;
        ASSERT_EQ(ReadInputBytes(input, InputEncoding::Auto, store).status, ReadStatus::Ok);
        if (store.reading.utf8) ++t.utf8_inputs;
        ConvertJob job;
        job.header = false;  // every line a row
        Findings f;
        NoteLineShapes(job, store, f);
        if (!f.look_alike_lines.empty()) {
            ++t.look_alikes;
            ADD_FAILURE() << "look-alike in " << f.look_alike_word;
        }
    }
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A CR inside would end the line for the run: not a line of a table.
        if (line.find('\r') == std::string::npos) lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

void Print(const char* what, const Tally& t) {
    std::printf(
        "%s: %zu files, %zu lines beyond ASCII of which %zu are valid UTF-8 as well; "
        "%zu inputs of up to 201 lines, %zu read as UTF-8, %zu with the look-alike warning\n",
        what, t.files, t.lines, t.utf8_lines, t.inputs, t.utf8_inputs, t.look_alikes);
    for (const std::string& e : t.utf8_examples) {
        std::string utf8;
        DecodeStored(e, false, utf8);
        std::printf("  valid UTF-8 as a line of its own: %s\n", utf8.c_str());
    }
}

TEST(Corpora, DictionaryTextInCodePage932ReadsAsCodePage932) {
    const std::vector<std::string> files = DictionaryFiles();
    if (files.empty()) GTEST_SKIP() << "no dictionary package installed (scripts/install-deps.sh)";
    iconv_t cd = ::iconv_open("CP932", "EUC-JP-MS");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    Tally t;
    for (const std::string& path : files) {
        std::vector<std::string> lines;
        for (const std::string& line : SplitLines(test::ReadFile(path))) {
            std::string cp932;
            if (ToCp932(cd, line, cp932)) lines.push_back(std::move(cp932));
        }
        ++t.files;
        LookAt(lines, t);
    }
    ::iconv_close(cd);
    Print("dictionaries", t);
    EXPECT_GT(t.lines, 100000u);
    EXPECT_EQ(t.utf8_inputs, 0u);
    EXPECT_EQ(t.look_alikes, 0u);
}

TEST(Corpora, TheProjectsCodePage932FilesReadAsCodePage932) {
    Tally t;
    for (const char* name : {"example.csv", "japanese.csv"}) {
        const std::string bytes = test::ReadFile(test::DataFile(name));
        ASSERT_FALSE(bytes.empty()) << name;
        ++t.files;
        LookAt(SplitLines(bytes), t);
    }
    Print("fixtures", t);
    EXPECT_EQ(t.utf8_inputs, 0u);
    EXPECT_EQ(t.look_alikes, 0u);
}

}  // namespace
}  // namespace tavren
