// SPDX-License-Identifier: MIT
#include "convert/partnerpath.h"

#include <gtest/gtest.h>

#include <string>

namespace tavren {
namespace {

// Runs a table of paths through DerivePartnerPath, which swaps one piece of text for another, and
// through DistinctPartnerPath, which gives the same result unless it equals the path. Each row
// feeds both tests, so its last two fields must agree: equal when the path changes, the last one
// empty when it does not.
struct PartnerCase {
    const char* what;
    std::string path, from, to, expected;
    std::string distinct;  // with a result equal to the path refused
};

void PrintTo(const PartnerCase& c, std::ostream* os) {
    *os << c.what;
}

class Partner : public testing::TestWithParam<PartnerCase> {};

TEST_P(Partner, ReplacesEveryExactOccurrence) {
    const auto& c = GetParam();
    EXPECT_EQ(DerivePartnerPath(c.path, c.from, c.to), c.expected);
}

TEST_P(Partner, DistinctRefusesThePathItself) {
    const auto& c = GetParam();
    EXPECT_EQ(DistinctPartnerPath(c.path, c.from, c.to), c.distinct);
}

// In EveryOccurrence the text ".csv" is found twice in "a.csv.csvcsv"; the closing "csv" has no
// dot before it and stays.
INSTANTIATE_TEST_SUITE_P(
    Paths, Partner,
    testing::Values(PartnerCase{"Extension", "/d/a.csv", ".csv", ".xml", "/d/a.xml", "/d/a.xml"},
                    PartnerCase{"FolderNameToo", "/x.csv/a.csv", ".csv", ".xml", "/x.xml/a.xml",
                                "/x.xml/a.xml"},
                    PartnerCase{"CaseMatters", "/d/a.CSV", ".csv", ".xml", "/d/a.CSV", ""},
                    PartnerCase{"EveryOccurrence", "a.csv.csvcsv", ".csv", ".xml", "a.xml.xmlcsv",
                                "a.xml.xmlcsv"},
                    PartnerCase{"BackToCsv", "/d/a.xml", ".xml", ".csv", "/d/a.csv", "/d/a.csv"},
                    PartnerCase{"EmptyPath", "", ".csv", ".xml", "", ""}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace tavren
