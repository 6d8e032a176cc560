// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "convert/convertzuxml.h"

namespace tavren {
namespace {

struct PartnerCase {
    std::string path, from, to, expected;
};

class Partner : public testing::TestWithParam<PartnerCase> {};

TEST_P(Partner, ReplacesEveryExactOccurrence) {
    const auto& c = GetParam();
    EXPECT_EQ(DerivePartnerPath(c.path, c.from, c.to), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Partner,
    testing::Values(PartnerCase{"/d/a.csv", ".csv", ".xml", "/d/a.xml"},
                    PartnerCase{"/x.csv/a.csv", ".csv", ".xml", "/x.xml/a.xml"},
                    PartnerCase{"/d/a.CSV", ".csv", ".xml", "/d/a.CSV"},
                    PartnerCase{"a.csv.csvcsv", ".csv", ".xml", "a.xml.xmlcsv"},
                    PartnerCase{"/d/a.xml", ".xml", ".csv", "/d/a.csv"},
                    PartnerCase{"", ".csv", ".xml", ""}));

}  // namespace
}  // namespace tavren
