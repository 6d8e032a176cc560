// SPDX-License-Identifier: MIT
// The checks of the whole-conversion fuzz target (see fuzz/fuzz_run.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "convert/convertjob.h"
#include "convert/csv/csvlines.h"
#include "convert/findings/findings.h"

namespace tavren::fuzz {

// What the writer notes, compared kind by kind.
bool SameRowFindings(const Findings& a, const Findings& b);
// The row findings against those worked out from the fields alone.
void CheckRowFindings(const ConvertJob& job, const LineStore& store, const Findings& found);
// The document shown to the look for strict readers in pieces of its own.
void CheckLookOut(const std::string& document, const Findings& found);
// A UTF-8 reading gives back every line of the input, and a valid document.
void CheckUtf8Reading(const ConvertJob& job, std::string_view in);
// The kinds of line-shape warnings that the store's lines call for.
std::size_t ShapeKinds(const ConvertJob& job, const LineStore& store);
// The whole run through files against the document written here.
void CheckWholeRun(ConvertJob job, std::string_view input, ReadStatus read,
                   std::size_t unclosed_line, const std::optional<std::string>& document,
                   std::size_t kinds);

}  // namespace tavren::fuzz
