// SPDX-License-Identifier: MIT
// The way from the document writer to its destination: transcoding into UTF-8
// when the job asks for it, and the strict scan for characters that strict
// Shift_JIS readers refuse or change, on the bytes as they go out.
#pragma once

#include <string>

#include "convert/convertjob.h"
#include "convert/csv/csvlines.h"
#include "convert/findings/findings.h"
#include "convert/xml/xmldocument.h"

namespace tavren {

// Writes the whole document into `output` in the job's encoding. With
// `findings`, notes what the warnings tell (for the "shift-jis" document the
// characters of the strict scan as well).
// With `behind`, the buffers are written on that thread (see WriteXmlDocument).
[[nodiscard]] WriteStatus WriteDocument(ByteSink& output, const ConvertJob& job,
                                        const LineStore& store, Findings* findings,
                                        WorkThread* behind = nullptr);

}  // namespace tavren
