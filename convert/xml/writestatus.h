// SPDX-License-Identifier: MIT
// How writing the document ended: what the writer, the document and its
// output hand back to the run.
#pragma once

namespace tavren {

enum class WriteStatus {
    Ok,
    Unencodable,  // a name or value holds a character that code page 932 lacks
    SinkFailed,   // the sink refused bytes (the reason in errno)
    Stopped,      // the lines read on another thread ended in a failure
};

}  // namespace tavren
