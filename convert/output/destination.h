// SPDX-License-Identifier: MIT
// Where a run's document goes until the run has decided on it: the output file
// (replaced through a temporary file, see convert/output/outputfile.h) or standard
// output. A target that takes the bytes at once (standard output, a device, a
// pipe) cannot be kept as it was if the document is then refused, so for a run
// that may refuse it (--strict) the document is held back in a spool file of
// the system's temporary folder and copied on once the run has decided.
#pragma once

#include <cstddef>
#include <string>

#include "convert/bytestreams.h"
#include "convert/output/outputfile.h"

namespace tavren {

class Destination final : public ByteSink {
  public:
    Destination() = default;
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
    // Discards whatever was not committed.
    ~Destination() override;

    // Prepares the target: standard output with `standard_output`, else the
    // file at `path`. With `hold_back`, a target that would take the bytes at
    // once gets them only on Commit. False on failure, the reason in error().
    [[nodiscard]] bool Open(const std::string& path, bool standard_output, bool hold_back);
    bool Write(const char* data, std::size_t size) override;
    // Puts the whole document in place: copies what was held back, then
    // replaces the output file. False on failure, the reason in error().
    [[nodiscard]] bool Commit();
    // Leaves the target as it was where it could be kept so.
    void Discard();

    int error() const { return error_; }
    // Whether the target takes the document only on Commit (so that a run
    // may still fail after writing and leave it as it was).
    bool TakesOnlyWhole() const { return !stream_ && file_.KeepsTargetOnDiscard(); }

  private:
    bool Fail(int err);
    bool WriteTarget(const char* data, std::size_t size);
    bool OpenSpool();
    bool CopySpool();

    OutputFile file_;
    bool stream_ = false;  // standard output
    int spool_ = -1;       // the held-back document, or -1
    int error_ = 0;
};

}  // namespace tavren
