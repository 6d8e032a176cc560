// SPDX-License-Identifier: MIT
#include "convert/output/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "convert/output/filemetadata.h"
#include "convert/output/outputcalls.h"
#include "convert/output/outputpaths.h"
#include "convert/output/pendingnames.h"

namespace tavren {

using output_detail::BeginNaming;
using output_detail::ClearPending;
using output_detail::EndNaming;
using output_detail::HiddenName;
using output_detail::NewFileTarget;
using output_detail::ProcPath;
using output_detail::ReadLink;
using output_detail::SetPending;
using output_detail::SignalsHeld;
using output_detail::SplitPath;

bool LeadsToOpenedFile(const std::string& output, int input) {
    struct stat in {};
    struct stat out {};
    return ::fstat(input, &in) == 0 && S_ISREG(in.st_mode) && ::stat(output.c_str(), &out) == 0 &&
           out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Fail(int err) {
    error_ = err;
    Discard();
    return false;
}

// Learns the folder and the name of the file that `fd` is open on from the
// kernel, and checks that the name still leads to that file.
bool OutputFile::Locate(int fd) {
    std::string real;
    if (!ReadLink(ProcPath(fd), real)) return false;
    std::string dir;
    SplitPath(real, dir, name_);
    dir_ = Calls().open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir_ < 0) return false;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0) return false;
    if (::fstatat(dir_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        errno = ESTALE;  // moved or removed since it was opened
        return false;
    }
    return true;
}

// Makes a hidden name beside the target through `make`, which creates the
// name it is given (false with errno), and records it for the removal on an
// ending signal in the same step, as far as a signal sees; another name is
// tried while the one made up is taken. A name that no handler could remove is
// not kept. False with errno.
template <typename Make>
bool OutputFile::MakeHiddenName(Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = HiddenName(dir_, name_);
        const SignalsHeld held;
        if (!BeginNaming()) return false;
        const bool made = make(temp);
        int err = errno;
        if (made && !SetPending(dir_, temp)) {
            err = errno;
            ::unlinkat(dir_, temp.c_str(), 0);
            EndNaming();
            errno = err;
            return false;
        }
        if (made) temp_ = temp;
        EndNaming();
        if (made) return true;
        errno = err;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool OutputFile::CreateTemporary() {
    // Created as a plain create would be: 0666 less the umask, or the folder's
    // default ACL.
    // Unnamed until complete, so that nothing is left if the run is killed.
    fd_ = Calls().openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        unnamed_ = true;
        return true;
    }
    // Not supported by the kernel or the file system: a named file instead.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    if (MakeHiddenName([this](const std::string& temp) {
            fd_ = Calls().openat(dir_, temp.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            return fd_ >= 0;
        })) {
        return true;
    }
    if (fd_ >= 0) {
        // Made, but its name could not be recorded and is gone again.
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        errno = err;
    }
    return false;
}

// Gives the complete unnamed file a name: the target's own when no file had it
// at the start, otherwise a hidden one, renamed onto the target afterwards.
bool OutputFile::NameTemporary() {
    const std::string proc = ProcPath(fd_);
    if (old_ < 0) {
        if (Calls().linkat(AT_FDCWD, proc.c_str(), dir_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    if (!MakeHiddenName([this, &proc](const std::string& temp) {
            return Calls().linkat(AT_FDCWD, proc.c_str(), dir_, temp.c_str(), AT_SYMLINK_FOLLOW) ==
                   0;
        })) {
        return false;
    }
    unnamed_ = false;
    return true;
}

// Opens the target or, where none is, the folder that receives it. False with
// errno; EAGAIN or ESTALE when the target changed meanwhile and opening again
// may succeed.
bool OutputFile::OpenOnce(const std::string& path) {
    // The kernel opens the existing target, following links by its own rules
    // and testing write permission as a rewrite in place would.
    const int fd = Calls().open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0 && errno == ENOENT) {
        // A new file, by this name or at the end of links that point nowhere;
        // nothing takes that name until the document is whole.
        std::string where;
        if (const int err = NewFileTarget(path, where); err != 0) {
            errno = err;
            return false;
        }
        std::string dir;
        SplitPath(where, dir, name_);
        if (name_.empty()) {
            errno = EISDIR;
            return false;
        }
        dir_ = Calls().open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        return dir_ >= 0 && CreateTemporary();
    }
    if (fd < 0) return false;
    old_ = fd;

    struct stat old {};
    if (::fstat(old_, &old) != 0) return false;
    if (!S_ISREG(old.st_mode)) {
        // A device or a pipe cannot be replaced; it is written as it stands.
        fd_ = old_;
        old_ = -1;
        direct_ = true;
        return true;
    }
    if (!Locate(old_) || !CreateTemporary() || !KeepMetadata(old_, old, fd_)) return false;
    mode_ = old.st_mode & 07777;
    return true;
}

bool OutputFile::Open(const std::string& path) {
    // A target that was moved, removed or replaced while it was located is
    // looked for again, a few times.
    constexpr int kAttempts = 8;
    for (int attempt = 1;; ++attempt) {
        Discard();
        error_ = 0;
        direct_ = false;
        unnamed_ = false;
        written_ = 0;
        started_ = 0;
        if (OpenOnce(path)) return true;
        const int err = errno;
        if ((err != ESTALE && err != EAGAIN) || attempt == kAttempts) return Fail(err);
    }
}

bool OutputFile::Write(const char* data, std::size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (!WriteAll(fd_, data, size, Calls().write)) {
        error_ = errno;
        return false;
    }
    written_ += size;
#ifdef __linux__
    // Start writing back what has piled up, so that the disk works while the
    // rest of the document is made and the final fsync has little left to wait for.
    constexpr std::size_t kWriteBackStep = 8 << 20;
    if (!direct_ && written_ - started_ >= kWriteBackStep) {
        ::sync_file_range(fd_, static_cast<off_t>(started_),
                          static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
#endif
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0) return Fail(EBADF);
    if (old_ >= 0) {
        // A file is replaced. Writing takes the set-user-ID and set-group-ID
        // bits off a file (unless the writer may keep them): they are given back.
        struct stat now {};
        if (::fstat(fd_, &now) != 0) return Fail(errno);
        if ((now.st_mode & 07777) != mode_ && Calls().fchmod(fd_, mode_) != 0) return Fail(errno);
    }
    if (!direct_ && Calls().fsync(fd_) != 0) return Fail(errno);
    struct stat made {};
    if (!direct_ && ::fstat(fd_, &made) != 0) return Fail(errno);
    // An unnamed file may take the target's own name at once (when none had
    // it); a failure after that takes the name away again.
    const bool named_target = unnamed_ && old_ < 0;
    if (unnamed_ && !NameTemporary()) return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (Calls().close(fd) != 0) {
        const int err = errno;
        struct stat named {};
        if (named_target && temp_.empty() &&
            ::fstatat(dir_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == made.st_dev && named.st_ino == made.st_ino) {
            ::unlinkat(dir_, name_.c_str(), 0);
        }
        return Fail(err);
    }
    if (direct_) return true;
    if (!temp_.empty()) {
        // Put in place and forgotten in one step, as far as a signal sees.
        const SignalsHeld held;
        if (!BeginNaming()) return Fail(errno);
        const bool renamed = Calls().renameat(dir_, temp_.c_str(), dir_, name_.c_str()) == 0;
        const int err = errno;
        if (renamed) {
            temp_.clear();
            ClearPending();
        }
        EndNaming();
        if (!renamed) return Fail(err);
    }
    // Make the new name durable too; a failure here no longer loses anything.
    const int dir = Calls().openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir >= 0) {
        Calls().fsync(dir);
        ::close(dir);
    }
    Discard();
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);  // an unnamed temporary file goes with its last descriptor
        fd_ = -1;
    }
    unnamed_ = false;
    if (!temp_.empty()) {
        // Forgotten and removed in one step, as far as a signal sees (when
        // the program is ending on one, its handler removes the name).
        const SignalsHeld held;
        if (BeginNaming()) {
            ClearPending();
            ::unlinkat(dir_, temp_.c_str(), 0);
            EndNaming();
        }
        temp_.clear();
    }
    if (old_ >= 0) {
        ::close(old_);
        old_ = -1;
    }
    if (dir_ >= 0) {
        ::close(dir_);
        dir_ = -1;
    }
}

}  // namespace tavren
