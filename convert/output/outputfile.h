// SPDX-License-Identifier: MIT
// Replacing the output file without ever losing the old one: the document goes
// to a fresh temporary file in the target's folder, unnamed (O_TMPFILE) where the
// file system allows, which is flushed to disk and only then given a name and
// renamed onto the target; a killed run leaves nothing behind. Where there is no
// O_TMPFILE, a hidden named file takes its place. The existing target is opened by the kernel,
// which follows symbolic links under its own rules (fs.protected_symlinks
// included), and the file it opened is the one replaced, in its own folder, so a
// link stays a link. A link that points nowhere is followed here, as the
// kernel would follow it, to the name it ends in, which nothing takes until the
// document is whole. A replaced file keeps its permission bits, its owner
// where the system allows, its POSIX ACL and its user and security attributes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "convert/bytestreams.h"

namespace tavren {

class OutputFile final : public ByteSink {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile() override;

    // Prepares to replace `path`. False on failure, the reason in error().
    [[nodiscard]] bool Open(const std::string& path);
    bool Write(const char* data, std::size_t size) override;
    // Flushes and closes the temporary file and puts it in the target's place.
    [[nodiscard]] bool Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Discard();

    int error() const { return error_; }
    // Whether Discard leaves the target as it was before Open: not when it is
    // written straight (a device or a pipe).
    bool KeepsTargetOnDiscard() const { return !direct_; }

  private:
    bool Fail(int err);
    bool OpenOnce(const std::string& path);
    bool Locate(int fd);
    template <typename Make>
    bool MakeHiddenName(Make make);
    bool CreateTemporary();
    bool NameTemporary();

    int fd_ = -1;           // the temporary file, or the device written in place
    int old_ = -1;          // the existing target as the kernel opened it
    int dir_ = -1;          // the folder that receives the document (O_PATH)
    bool direct_ = false;   // writing straight into a device or pipe
    bool unnamed_ = false;  // fd_ is an O_TMPFILE file that has no name yet
    mode_t mode_ = 0;       // the replaced file's permission bits, the document's at Commit
    std::string name_;      // the target's name in dir_
    std::string temp_;      // the temporary file's name in dir_, empty once gone
    int error_ = 0;
    std::size_t written_ = 0;  // bytes written so far
    std::size_t started_ = 0;  // bytes whose write-back has been started
};

// Whether `output` leads, by this path or any other (a second name, a symbolic
// link, /proc/self/fd/N), to the very regular file that `input` is open on:
// writing the document there would destroy the input it is made from.
bool LeadsToOpenedFile(const std::string& output, int input);

// Removes the named temporary file of the output being written, if there is
// one. Safe to call from a signal handler: a program that ends on a signal
// calls it so that no temporary file outlives the run.
void RemovePendingTemporary() noexcept;

// Makes SIGTERM, SIGINT and SIGHUP remove the named temporary file before the
// program dies of them as it would have. A signal that the program was started
// with ignored (nohup, a background job) stays ignored.
void RemoveTemporaryOnEndSignals();

}  // namespace tavren
