// SPDX-License-Identifier: MIT
#include "convert/output/outputpaths.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <vector>

namespace tavren::output_detail {

namespace {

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

}  // namespace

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
        if (target.front() == '/') {
            path = target;
        } else {
            path = dir;
            path += '/';
            path += target;
        }
    }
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

}  // namespace tavren::output_detail
