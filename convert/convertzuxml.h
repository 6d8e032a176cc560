// SPDX-License-Identifier: MIT
// One conversion run: tests the job, reads the CSV input, writes the XML document
// and reports the outcome through an operation that the caller supplies.
#pragma once

#include "convert/convertjob.h"

namespace tavren {

// Runs the whole conversion synchronously and calls `show` exactly once.
void ConvertZuXML(ConvertJob job, const ShowMessage& show);

}  // namespace tavren
