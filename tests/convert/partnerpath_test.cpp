// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "convert/convertzuxml.h"

namespace tavren {
namespace {

struct PartnerCase {
    const char* what;
    std::string path, from, to, expected;
};

class Partner : public testing::TestWithParam<PartnerCase> {};

TEST_P(Partner, ReplacesEveryExactOccurrence) {
    const auto& c = GetParam();
    EXPECT_EQ(DerivePartnerPath(c.path, c.from, c.to), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Partner,
    testing::Values(PartnerCase{"Extension", "/d/a.csv", ".csv", ".xml", "/d/a.xml"},
                    PartnerCase{"FolderNameToo", "/x.csv/a.csv", ".csv", ".xml", "/x.xml/a.xml"},
                    PartnerCase{"CaseMatters", "/d/a.CSV", ".csv", ".xml", "/d/a.CSV"},
                    PartnerCase{"EveryOccurrence", "a.csv.csvcsv", ".csv", ".xml", "a.xml.xmlcsv"},
                    PartnerCase{"BackToCsv", "/d/a.xml", ".xml", ".csv", "/d/a.csv"},
                    PartnerCase{"EmptyPath", "", ".csv", ".xml", ""}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace tavren
