// SPDX-License-Identifier: MIT
// Line 0's names made XML names (tavren-convert --xml-names), by one rule:
// each character that a name cannot hold becomes "_"; a name whose first
// character cannot begin a name gets "_" in front; an empty name becomes its
// column's number form (td1, td2, ...); and a changed name that equals
// another name of line 0 gets "_2", "_3", ... after it. Names that are XML
// names already stay as they are, byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/convertjob.h"
#include "convert/csv/csvlines.h"

namespace tavren {

// The XML name that the rule makes of one name (UTF-8) of column `column`
// (from 0), before the names are made unique.
std::string MakeXmlName(std::string_view utf8, std::size_t column);

// When the job asks for it and line 0 names the columns: line 0 of `store`
// with each name made an XML name (store.made_line0, which csvline[0] then
// views), and each changed name in store.made_names.
void MakeXmlNames(const ConvertJob& job, LineStore& store);

}  // namespace tavren
