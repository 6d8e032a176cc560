// SPDX-License-Identifier: MIT
// One conversion run: tests the job, reads the CSV input, writes the XML document
// and reports the outcome through an operation that the caller supplies.
#pragma once

#include "convert/convertjob.h"
#include "convert/runreport.h"

namespace tavren {

// Runs the whole conversion synchronously: tests the job, reads and checks the
// input, writes the document, decides and puts it in place.
[[nodiscard]] RunReport RunConversion(const ConvertJob& job);

// ConvertZuXML keeps the window's historical name: the window's one call,
// which runs the conversion and shows its report (calls `show` exactly once).
void ConvertZuXML(const ConvertJob& job, const ShowMessage& show);

}  // namespace tavren
