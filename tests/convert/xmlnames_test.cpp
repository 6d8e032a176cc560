// SPDX-License-Identifier: MIT
// The rule that makes line 0's names XML names, and the names it keeps.
#include "convert/xml/xmlnames.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/cp932/cp932.h"
#include "convert/csv/inputencoding.h"
#include "convert/findings/findings.h"
#include "tests/support/sjis.h"

namespace tavren {
namespace {

struct MadeCase {
    const char* what;
    const char* name;  // UTF-8
    // Counted from 0, while the made td names count from 1: the empty name in column 3 becomes
    // td4.
    std::size_t column;
    const char* made;
};

void PrintTo(const MadeCase& c, std::ostream* os) {
    *os << c.what;
}

class MadeName : public testing::TestWithParam<MadeCase> {};

TEST_P(MadeName, IsAnXmlNameByTheRule) {
    const MadeCase& c = GetParam();
    const std::string made = MakeXmlName(c.name, c.column);
    EXPECT_EQ(made, c.made);
    // Checked apart from the expected text, so that a table row expecting something that is no XML
    // name fails too.
    EXPECT_TRUE(IsXmlName(made)) << made;
}

// A character not allowed anywhere becomes an underscore, and a name whose first character may not
// start one also gets an underscore in front. So "-x" keeps its hyphen as "_-x", while " x" gets
// both and becomes "__x".
INSTANTIATE_TEST_SUITE_P(
    Names, MadeName,
    testing::Values(MadeCase{"Space", "Organization Name", 0, "Organization_Name"},
                    MadeCase{"AsciiParentheses", "価格(円)", 1, "価格_円_"},
                    MadeCase{"DigitFirst", "1列", 2, "_1列"},
                    MadeCase{"HyphenFirst", "-x", 0, "_-x"}, MadeCase{"SpaceFirst", " x", 0, "__x"},
                    MadeCase{"Empty", "", 3, "td4"},
                    MadeCase{"CircledDigitFirst", "①番", 0, "__番"},
                    MadeCase{"IdeographicSpace", "品　名", 0, "品_名"},
                    MadeCase{"Ampersand", "R&D部", 0, "R_D部"},
                    MadeCase{"ControlCharacter", "a\x1b", 0, "a_"},
                    MadeCase{"AlreadyAName", "品名", 0, "品名"}),
    [](const auto& p) { return std::string(p.param.what); });

LineStore& Stored(LineStore& store, const std::string& utf8_lines) {
    EXPECT_EQ(ReadInputBytes(test::Sjis(utf8_lines), InputEncoding::Cp932, store).status,
              ReadStatus::Ok);
    return store;
}

TEST(MadeNames, ChangedNamesStayUniqueAndXmlNamesStayAsTheyAre) {
    LineStore store;
    // Both "a b" fields would become a_b, which the second field already holds, so they take _2
    // and _3. The trailing comma makes a fifth, empty name.
    Stored(store, "a b,a_b,品名,a b,\r\n1,2,3,4,5\r\n");
    ConvertJob job;
    job.xml_names = true;
    MakeXmlNames(job, store);
    std::string line0;
    // The stored line stays in code page 932, so it is decoded before comparing with UTF-8 text.
    ASSERT_TRUE(cp932::Decode(store.csvline[0], line0));
    EXPECT_EQ(line0, "a_b_2,a_b,品名,a_b_3,td5");
    // Only changed names are listed. Stopping here on a wrong count keeps the indexing below in
    // range.
    ASSERT_EQ(store.made_names.size(), 3u);
    EXPECT_EQ(store.made_names[0], (std::pair<std::string, std::string>{"a b", "a_b_2"}));
    EXPECT_EQ(store.made_names[2], (std::pair<std::string, std::string>{"", "td5"}));
}

TEST(MadeNames, NothingWithoutTheOptionOrWithoutNames) {
    for (const bool header : {true, false}) {
        for (const bool asked : {true, false}) {
            // The one combination that does make names; the other three must leave the line alone.
            if (header && asked) continue;
            LineStore store;
            Stored(store, "a b\r\n1\r\n");
            ConvertJob job;
            job.header = header;
            job.xml_names = asked;
            MakeXmlNames(job, store);
            EXPECT_EQ(store.csvline[0], "a b");
            EXPECT_TRUE(store.made_names.empty());
        }
    }
}

}  // namespace
}  // namespace tavren
