// SPDX-License-Identifier: MIT
// The XML document of one conversion: fixed lines of Shift-JIS text ended by
// CR LF, written as they are made, never built as a whole in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/bytestreams.h"
#include "convert/convertjob.h"
#include "convert/csv/csvlines.h"
#include "convert/findings/findings.h"
#include "convert/runthreads.h"
#include "convert/xml/writestatus.h"

namespace tavren {

// The declaration line, without its line end.
inline constexpr std::string_view kXmlDeclaration =
    R"(<?xml version= "1.0" encoding="shift-jis" standalone="no"?>)";

// The declaration line for a document written in `encoding`: kXmlDeclaration
// with the encoding's name in place of "shift-jis".
std::string_view XmlDeclaration(DocumentEncoding encoding);

// Writes the whole document for the first `store.linecount` lines, or for the
// lines that the store's feed hands over while they are read, waiting for each
// (then Stopped, with the document unfinished, when reading fails). The values
// and the names from line 0 are copied from the store (already code page 932);
// the job's names are UTF-8, encoded on the way, and must be checked beforehand
// (Unencodable otherwise). The bytes are code page 932 whatever the job's
// encoding (whose declaration is written); the caller transcodes for UTF-8.
// With `findings`, notes the names that are not XML names, quoted values cut at
// a comma and values beyond line 0's names, of what is written. With `behind`,
// a document of several buffers is written on that thread while the next
// buffer is made.
WriteStatus WriteXmlDocument(ByteSink& output, const ConvertJob& job, const LineStore& store,
                             Findings* findings = nullptr, WorkThread* behind = nullptr);

}  // namespace tavren
