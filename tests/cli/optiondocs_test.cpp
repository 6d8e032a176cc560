// SPDX-License-Identifier: MIT
// The manual pages and the help page name every option of the command line's
// table, each of the values an option allows, and both arguments.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/optiontable.h"

namespace {

using tavren::cli::kOptions;
using tavren::cli::OptionRow;

// A page as a reader sees its words: roff's escaped hyphens and quotes plain.
std::string PlainText(std::string text) {
    const std::pair<std::string_view, std::string_view> escapes[] = {{"\\-", "-"}, {"\\(dq", "\""}};
    for (const auto& [escape, plain] : escapes) {
        for (std::size_t at = text.find(escape); at != std::string::npos;
             at = text.find(escape, at + plain.size())) {
            text.replace(at, escape.size(), plain);
        }
    }
    return text;
}

bool PartOfName(char c) {
    return c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

// Whether `text` holds `word` on its own: not as a part of a longer name, as
// "--root" is in "--root-tag" and "-q" in "--quiet".
bool Names(std::string_view text, std::string_view word) {
    for (std::size_t at = text.find(word); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !PartOfName(text[at - 1])) &&
            (end == text.size() || !PartOfName(text[end]))) {
            return true;
        }
    }
    return false;
}

// Every name, allowed value and argument that a page must hold.
std::vector<std::string> WordsOfTheTable() {
    std::vector<std::string> words{"INPUT", "OUTPUT"};
    for (const OptionRow& row : kOptions) {
        std::string_view names = row.names;
        for (std::size_t comma; (comma = names.find(',')) != std::string_view::npos;
             names.remove_prefix(comma + 1)) {
            words.emplace_back(names.substr(0, comma));
        }
        words.emplace_back(names);
        for (const char* choice : row.choices) words.emplace_back(choice);
    }
    return words;
}

struct NamesCase {
    const char* text;
    const char* word;
    bool named;
};
void PrintTo(const NamesCase& c, std::ostream* os) {
    *os << '"' << c.word << "\" in \"" << c.text << '"';
}

class NamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(NamesTest, FindsAWordOnlyOnItsOwn) {
    const NamesCase& c = GetParam();
    EXPECT_EQ(Names(PlainText(c.text), c.word), c.named);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, NamesTest,
    ::testing::Values(NamesCase{".BI \\-\\-root \" NAME\"", "--root", true},
                      NamesCase{"<code>--root NAME</code>", "--root", true},
                      NamesCase{"<code>-q</code>、<code>--quiet</code>", "-q", true},
                      NamesCase{".BR \\-q \", \" \\-\\-quiet", "-q", true},
                      NamesCase{"--root-tag NAME", "--root", false},
                      NamesCase{"--quiet", "-q", false},
                      NamesCase{"--input-encoding", "--encoding", false},
                      NamesCase{"shift-jis2", "shift-jis", false},
                      NamesCase{"(--each)", "--each", true}, NamesCase{"", "--each", false}));

struct Page {
    const char* name;
    const char* path;  // below the source folder
};
void PrintTo(const Page& page, std::ostream* os) {
    *os << page.path;
}

class PageTest : public ::testing::TestWithParam<Page> {};

TEST_P(PageTest, NamesEveryOptionOfTheTable) {
    const std::string path = std::string(TAVREN_SOURCE_DIR) + "/" + GetParam().path;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = PlainText(content.str());
    for (const std::string& word : WordsOfTheTable()) {
        EXPECT_TRUE(Names(text, word)) << GetParam().path << " does not name " << word;
    }
}

INSTANTIATE_TEST_SUITE_P(Docs, PageTest,
                         ::testing::Values(Page{"ManPage", "data/man/tavren-convert.1"},
                                           Page{"JapaneseManPage", "data/man/ja/tavren-convert.1"},
                                           Page{"HelpPage", "help/cli.html"}),
                         [](const ::testing::TestParamInfo<Page>& page) {
                             return std::string(page.param.name);
                         });

}  // namespace
