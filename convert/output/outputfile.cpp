// SPDX-License-Identifier: MIT
#include "convert/output/outputfile.h"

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

#include "convert/output/filemetadata.h"
#include "convert/output/outputcalls.h"

namespace tavren {

namespace {

constexpr std::size_t kNameMax = 255;  // the longest name that any Linux file system takes

// The named temporary files being written, for RemovePendingTemporary: one
// slot for each output open at once (a batch writes several on threads of
// their own), each with a descriptor of its folder of its own (-1 when there
// is none), which stays open until the name is forgotten, and its name. A
// thread writes one output at a time and remembers its slot.
struct PendingSlot {
    std::atomic<bool> taken{false};
    std::atomic<int> dir{-1};
    char name[kNameMax + 1];
};
constexpr std::size_t kPendingSlots = 64;
PendingSlot g_pending[kPendingSlots];
thread_local PendingSlot* t_pending = nullptr;

// Names are being made, put in place or removed on some threads, which hold
// back their signals meanwhile; RemovePendingTemporary, on whichever thread a
// signal reaches, waits for them to end, and once it has begun no name is
// made any more. So no name can exist that the removal does not know of.
std::atomic<int> g_naming{0};
std::atomic<bool> g_ending{false};

// Begins a change of names; false (errno EINTR) when the program is ending on
// a signal. Called with signals held.
bool BeginNaming() {
    g_naming.fetch_add(1);
    if (g_ending.load()) {
        g_naming.fetch_sub(1);
        errno = EINTR;
        return false;
    }
    return true;
}

void EndNaming() {
    g_naming.fetch_sub(1);
}

// Both called between BeginNaming and EndNaming only: once the program is
// ending, a slot's descriptor stays open for the handler, whatever the thread
// that wrote the output goes on to do.
void ClearPending() {
    if (t_pending == nullptr) return;
    const int dir = t_pending->dir.exchange(-1);
    if (dir >= 0) ::close(dir);
    t_pending->taken.store(false);
    t_pending = nullptr;
}

// False (with errno) when no descriptor is to be had.
bool SetPending(int dir, const std::string& name) {
    ClearPending();
    for (PendingSlot& slot : g_pending) {
        bool free = false;
        if (slot.taken.compare_exchange_strong(free, true)) {
            const int own = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
            if (own < 0) {
                slot.taken.store(false);
                return false;
            }
            std::memcpy(slot.name, name.c_str(), name.size() + 1);
            slot.dir.store(own);
            t_pending = &slot;
            return true;
        }
    }
    // More outputs open at once than slots: this one is not removed on a signal.
    return true;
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

// Whether the kernel follows the symbolic link `link` (its status) found in
// the folder `dir`: with fs.protected_symlinks set, a link in a sticky folder
// that anyone may write is followed only by its owner or when the folder's
// owner owns it too.
bool MayFollow(const std::string& dir, const struct stat& link) {
    struct stat parent {};
    if (::stat(dir.c_str(), &parent) != 0) return true;  // the kernel will tell
    if ((parent.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    if (link.st_uid == ::geteuid() || link.st_uid == parent.st_uid) return true;
    char on = '1';
    const int fd = ::open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::read(fd, &on, 1) != 1) on = '1';
        ::close(fd);
    }
    return on == '0';
}

// Where a new file named by `path` would be created: `path` itself, or, when
// `path` is a symbolic link that points nowhere, the name that its links end
// in, followed as the kernel follows them. 0, or the errno value of the
// failure; EAGAIN when a file appeared there meanwhile.
int NewFileTarget(std::string path, std::string& where) {
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            where = path;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) return EAGAIN;
        if (links == 40) return ELOOP;  // as many as the kernel follows
        std::string dir;
        std::string name;
        SplitPath(path, dir, name);
        if (!MayFollow(dir, st)) return EACCES;
        std::string target;
        if (!ReadLink(path, target)) return errno;
        if (target.empty()) return ENOENT;
        path = target.front() == '/' ? target : dir + "/" + target;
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
    g_ending.store(true);
    // A thread that is making or removing a name holds its signals, so it is
    // never this one, and it ends soon: its name is then known here.
    while (g_naming.load() != 0) {
    }
    for (PendingSlot& slot : g_pending) {
        const int dir = slot.dir.exchange(-1);
        if (dir >= 0) ::unlinkat(dir, slot.name, 0);
    }
}

namespace {

extern "C" void OnEndSignal(int sig) {
    RemovePendingTemporary();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void RemoveTemporaryOnEndSignals() {
    struct sigaction end {};
    end.sa_handler = OnEndSignal;
    ::sigemptyset(&end.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &end, nullptr);
    }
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

bool OutputFile::CreateTemporary() {
    // Created as a plain create would be: 0666 less the umask, or the folder's
    // default ACL.
    if (UnnamedAllowed()) {
        // Unnamed until complete, so that nothing is left if the run is killed.
        fd_ = Calls().openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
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
        if (!BeginNaming()) return false;
        fd_ = Calls().openat(dir_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                             0666);
        int err = errno;
        if (fd_ >= 0) {
            temp_ = temp;
            if (!SetPending(dir_, temp_)) {
                // A name that no handler could remove is not kept.
                err = errno;
                ::unlinkat(dir_, temp_.c_str(), 0);
                temp_.clear();
                ::close(fd_);
                fd_ = -1;
                EndNaming();
                errno = err;
                return false;
            }
        }
        EndNaming();
        if (fd_ >= 0) return true;
        errno = err;
        if (errno != EEXIST) return false;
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = HiddenName(dir_, name_);
        const SignalsHeld held;
        if (!BeginNaming()) return false;
        const bool linked =
            Calls().linkat(AT_FDCWD, proc.c_str(), dir_, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
        int err = errno;
        if (linked && !SetPending(dir_, temp)) {
            // A name that no handler could remove is not kept.
            err = errno;
            ::unlinkat(dir_, temp.c_str(), 0);
            EndNaming();
            errno = err;
            return false;
        }
        if (linked) {
            temp_ = temp;
            unnamed_ = false;
        }
        EndNaming();
        if (linked) return true;
        errno = err;
        if (errno != EEXIST) return false;
    }
    return false;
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
    keep_mode_ = true;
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
        keep_mode_ = false;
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
    while (size > 0) {
        const ssize_t n = Calls().write(fd_, data, size);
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
    if (keep_mode_) {
        // Writing takes the set-user-ID and set-group-ID bits off a file
        // (unless the writer may keep them): they are given back.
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
