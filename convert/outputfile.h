// SPDX-License-Identifier: MIT
// Replacing the output file without ever losing the old one: the document goes
// to a fresh temporary file in the target's folder, which is flushed to disk and
// only then renamed onto the target. A symbolic link is followed, so the file it
// points to receives the document, and a replaced file keeps its permission bits.
#pragma once

#include <cstddef>
#include <string>

#include "convert/xmldocument.h"

namespace tavren {

class OutputFile final : public ByteSink {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile() override;

    // Prepares to replace `path`. False on failure, the reason in error().
    bool Open(const std::string& path);
    bool Write(const char* data, std::size_t size) override;
    // Flushes and closes the temporary file and puts it in the target's place.
    bool Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Discard();

    int error() const { return error_; }

  private:
    bool Fail(int err);

    int fd_ = -1;
    bool direct_ = false;  // writing straight into a device or pipe
    std::string target_;   // the file that receives the document
    std::string temp_;     // the temporary file, empty once gone
    int error_ = 0;
    std::size_t written_ = 0;  // bytes written so far
    std::size_t started_ = 0;  // bytes whose write-back has been started
};

}  // namespace tavren
