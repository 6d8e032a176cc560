// SPDX-License-Identifier: MIT
#include "convert/outputfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "convert/filemetadata.h"

namespace tavren {

namespace {

constexpr std::size_t kNameMax = 255;  // the longest name that any Linux file system takes

// The named temporary file being written, for RemovePendingTemporary: its
// folder (-1 when there is none) and its name.
std::atomic<int> g_pending_dir{-1};
char g_pending_name[kNameMax + 1];

void SetPending(int dir, const std::string& name) {
    g_pending_dir.store(-1);
    std::memcpy(g_pending_name, name.c_str(), name.size() + 1);
    g_pending_dir.store(dir);
}

void ClearPending() {
    g_pending_dir.store(-1);
}

// The path of an open descriptor in /proc, through which the kernel reaches the
// very file (or folder) that it opened.
std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Where the kernel says an open descriptor's file is. The buffer grows until the
// answer fits, so no length is assumed.
bool ReadLink(const std::string& link, std::string& out) {
    std::vector<char> buf(256);
    while (true) {
        const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buf.size()) {
            out.assign(buf.data(), static_cast<std::size_t>(n));
            return true;
        }
        if (buf.size() >= (std::size_t{1} << 20)) {
            errno = ENAMETOOLONG;
            return false;
        }
        buf.resize(buf.size() * 2);
    }
}

// Splits a path into its folder ("." when it names none) and its last part.
void SplitPath(const std::string& path, std::string& dir, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        dir = ".";
        name = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Six letters or digits, different at each call.
std::string RandomSuffix() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        struct timespec ts {};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        unsigned long long x = static_cast<unsigned long long>(ts.tv_nsec) ^
                               (static_cast<unsigned long long>(::getpid()) << 20) ^ counter++;
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(x);
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            x ^= x >> 29;
        }
    }
    std::string s;
    for (const unsigned char b : bytes) s.push_back(kChars[b % (sizeof kChars - 1)]);
    return s;
}

// A hidden name beside `name` for the document before it takes the target's
// place: ".name.XXXXXX", or ".tavren.XXXXXX" where that would be too long for
// the folder (a target's name may itself be as long as the folder allows).
std::string HiddenName(int dir, const std::string& name) {
    const long limit = ::fpathconf(dir, _PC_NAME_MAX);
    const std::size_t most = limit > 0 && static_cast<unsigned long>(limit) < kNameMax
                                 ? static_cast<std::size_t>(limit)
                                 : kNameMax;
    const std::string suffix = "." + RandomSuffix();
    if (1 + name.size() + suffix.size() <= most) return "." + name + suffix;
    return ".tavren" + suffix;
}

// Holds back every signal that can be caught while a name is made and
// recorded, so that a handler never misses a name that exists.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t saved_{};
};

// Whether the document may go into an unnamed temporary file. Setting
// TAVREN_NO_TMPFILE makes the writer act as on a file system without
// O_TMPFILE (the tests use it to reach the named temporary file).
bool UnnamedAllowed() {
    const char* no = std::getenv("TAVREN_NO_TMPFILE");
    return no == nullptr || *no == '\0';
}

}  // namespace

bool LeadsToOpenedFile(const std::string& output, int input) {
    struct stat in {};
    struct stat out {};
    return ::fstat(input, &in) == 0 && S_ISREG(in.st_mode) && ::stat(output.c_str(), &out) == 0 &&
           out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

void RemovePendingTemporary() noexcept {
    const int dir = g_pending_dir.exchange(-1);
    if (dir >= 0) ::unlinkat(dir, g_pending_name, 0);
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
    dir_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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

bool OutputFile::CreateTemporary() {
    // Created as a plain create would be: 0666 less the umask, or the folder's
    // default ACL.
    if (UnnamedAllowed()) {
        // Unnamed until complete, so that nothing is left if the run is killed.
        fd_ = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            unnamed_ = true;
            return true;
        }
        // Not supported by the kernel or the file system: a named file instead.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = HiddenName(dir_, name_);
        const SignalsHeld held;
        fd_ =
            ::openat(dir_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0) {
            temp_ = temp;
            SetPending(dir_, temp_);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Gives the complete unnamed file a name: the target's own when no file had it
// at the start, otherwise a hidden one, renamed onto the target afterwards.
bool OutputFile::NameTemporary() {
    const std::string proc = ProcPath(fd_);
    if (old_ < 0) {
        if (::linkat(AT_FDCWD, proc.c_str(), dir_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = HiddenName(dir_, name_);
        const SignalsHeld held;
        if (::linkat(AT_FDCWD, proc.c_str(), dir_, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = temp;
            SetPending(dir_, temp_);
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool OutputFile::Open(const std::string& path) {
    Discard();
    error_ = 0;
    direct_ = false;
    unnamed_ = false;
    created_ = false;
    written_ = 0;
    started_ = 0;

    // The kernel opens the existing target, following links by its own rules
    // and testing write permission as a rewrite in place would.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            // A link that points nowhere: the kernel creates the file it names.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd < 0) return Fail(errno);
            created_ = true;
        } else {
            // A new file: the folder is opened through the kernel, too.
            std::string dir;
            SplitPath(path, dir, name_);
            if (name_.empty()) return Fail(EISDIR);
            dir_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dir_ < 0) return Fail(errno);
            if (!CreateTemporary()) return Fail(errno);
            return true;
        }
    }
    if (fd < 0) return Fail(errno);
    old_ = fd;

    struct stat old {};
    if (::fstat(old_, &old) != 0) return Fail(errno);
    if (!S_ISREG(old.st_mode)) {
        // A device or a pipe cannot be replaced; it is written as it stands.
        fd_ = old_;
        old_ = -1;
        direct_ = true;
        return true;
    }
    if (!Locate(old_)) return Fail(errno);
    if (!CreateTemporary()) return Fail(errno);
    if (!KeepMetadata(old_, old, fd_)) return Fail(errno);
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
    if (unnamed_ && !NameTemporary()) return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(errno);
    if (direct_) return true;
    if (!temp_.empty()) {
        if (::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) return Fail(errno);
        temp_.clear();
        ClearPending();
    }
    created_ = false;
    // Make the new name durable too; a failure here no longer loses anything.
    const int dir = ::openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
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
        // Forgotten and removed in one step, so that a signal between the two
        // cannot leave the name behind.
        const SignalsHeld held;
        ClearPending();
        ::unlinkat(dir_, temp_.c_str(), 0);
        temp_.clear();
    }
    if (created_ && old_ >= 0 && dir_ >= 0) {
        // The empty file made through a dangling link goes again, if it is
        // still the one that was made.
        struct stat made {};
        struct stat named {};
        if (::fstat(old_, &made) == 0 && made.st_size == 0 &&
            ::fstatat(dir_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == made.st_dev && named.st_ino == made.st_ino) {
            ::unlinkat(dir_, name_.c_str(), 0);
        }
    }
    created_ = false;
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
