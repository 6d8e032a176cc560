// SPDX-License-Identifier: MIT
#include "convert/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace tavren {

namespace {

std::string DirName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links to the path that a plain open for writing
// would write to. False (with errno) on a loop or an unreadable link.
bool ResolveLinks(std::string path, std::string& out) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = path;  // an existing non-link, or a name that does not exist yet
            return true;
        }
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return false;
        std::string link(buf.data(), static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) == buf.size()) {
            errno = ENAMETOOLONG;  // the link grew while it was read
            return false;
        }
        path = (!link.empty() && link[0] == '/') ? link : DirName(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// The mode bits that a newly created file gets: 0666 less the umask, read
// without changing it.
mode_t NewFileMode() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            unsigned mask = 0;
            if (status >> std::oct >> mask) return static_cast<mode_t>(0666 & ~mask);
            break;
        }
        status.ignore(1 << 20, '\n');
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Fail(int err) {
    error_ = err;
    Discard();
    return false;
}

bool OutputFile::Open(const std::string& path) {
    Discard();
    error_ = 0;
    direct_ = false;
    written_ = 0;
    started_ = 0;

    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe cannot be replaced; it is written as it stands.
            fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0) return Fail(errno);
            direct_ = true;
            return true;
        }
        // A plain rewrite needs write permission on the file itself.
        if (::access(path.c_str(), W_OK) != 0) return Fail(errno);
    }
    if (!ResolveLinks(path, target_)) return Fail(errno);

    mode_t mode = 0;
    bool replacing = false;
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        replacing = true;
    } else if (errno == ENOENT) {
        mode = NewFileMode();
    } else {
        return Fail(errno);
    }

    std::string templ = DirName(target_) + "/." + BaseName(target_) + ".XXXXXX";
    fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd_ < 0) return Fail(errno);
    temp_ = templ;
    if (replacing && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Keep the owner where the system lets us; a plain rewrite would.
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // Not permitted for an ordinary user: the group may still be kept.
            [[maybe_unused]] const int ignored = ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
        }
    }
    if (::fchmod(fd_, mode) != 0) return Fail(errno);
    return true;
}

bool OutputFile::Write(const char* data, std::size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        written_ += static_cast<std::size_t>(n);
    }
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
    if (!direct_ && ::fsync(fd_) != 0) return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(errno);
    if (direct_) return true;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
    temp_.clear();
    // Make the new name durable too; a failure here no longer loses anything.
    const int dir = ::open(DirName(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace tavren
