// SPDX-License-Identifier: MIT
// The look for text of another 8-bit code page read as code page 932: a
// Latin letter, one to three half-width katakana and a Latin letter, found as
// characters (a trail byte may look like either) at any offset.
#include "convert/csv/lineshape.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/cp932/cp932.h"
#include "tests/support/sjis.h"

namespace tavren {
namespace {

using test::Sjis;

struct LookCase {
    const char* what;
    std::string text;  // code page 932
    const char* word;  // UTF-8, or null for none
};

void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.what;
}

class LookAlike : public testing::TestWithParam<LookCase> {};

TEST_P(LookAlike, FoundAsCharactersAtEveryOffset) {
    const LookCase& c = GetParam();
    // Before it: ASCII, or two-byte characters whose trail bytes are a
    // letter and a half-width katakana byte.
    for (const std::string& unit : {std::string("x"), Sjis("ア"), Sjis("ｱ"), Sjis("漢")}) {
        for (int n = 0; n < 40; ++n) {
            std::string before;
            for (int k = 0; k < n; ++k) before += unit;
            const std::string text = before + " " + c.text + " ";
            std::size_t begin = 0;
            std::size_t size = 0;
            const bool found = FindLookAlike(text, begin, size);
            ASSERT_EQ(found, c.word != nullptr) << n << " " << unit.size();
            if (!found) continue;
            std::string word;
            ASSERT_TRUE(cp932::Decode(text.substr(begin, size), word));
            ASSERT_EQ(word, c.word) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LookAlike,
    testing::Values(LookCase{"Utf8ZuerichReadAsCp932", "Z\xC3\xBCrich", "Zﾃｼrich"},
                    LookCase{"Latin1RegisteredSign",
                             "AB\xAE"
                             "C",
                             "ABｮC"},
                    LookCase{"ThreeKana", Sjis("aｱｲｳb"), "aｱｲｳb"},
                    LookCase{"FourKanaAreJapanese", Sjis("aｱｲｳｴb"), nullptr},
                    LookCase{"KanaAfterTheLastLetter", Sjis("CDｹｰｽ"), nullptr},
                    LookCase{"KanaBeforeTheFirstLetter", Sjis("ﾃﾚﾋﾞA"), nullptr},
                    // ア is 0x83 0x41: its trail byte is the letter A.
                    LookCase{"LetterThatIsATrailByte", Sjis("アｱb"), nullptr},
                    LookCase{"KanjiBetween", Sjis("a漢b"), nullptr},
                    LookCase{"PlainAscii", "Zurich", nullptr}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace tavren
