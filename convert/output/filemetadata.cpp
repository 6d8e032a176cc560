// SPDX-License-Identifier: MIT
#include "convert/output/filemetadata.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "convert/output/outputcalls.h"

namespace tavren {

namespace {

// The extended attributes that a replaced file keeps: its POSIX ACL, and the
// user and security attributes. The trusted ones are the system's own business.
bool KeptAttribute(std::string_view name) {
    return name == "system.posix_acl_access" || name.starts_with("user.") ||
           name.starts_with("security.");
}

// Reads one list or value of extended attributes into `out`, whatever its size
// (which may change between asking and reading). False with errno on failure.
template <typename Read>
bool ReadAttributeBytes(std::vector<char>& out, Read read) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) return false;
        out.resize(static_cast<std::size_t>(size));
        if (size == 0) return true;
        const ssize_t n = read(out.data(), out.size());
        if (n >= 0) {
            out.resize(static_cast<std::size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    errno = ERANGE;
    return false;
}

// Gives `to` the ACL and the extended attributes that `from` has and that a
// rewrite in place would keep. An attribute that the new file has already with
// the same value (a security label given at creation, say) is left alone; one
// that cannot be set is a failure, so that access never widens unnoticed.
bool CopyAttributes(int from, int to) {
    std::vector<char> names;
    if (!ReadAttributeBytes(
            names, [from](char* buf, std::size_t size) { return ::flistxattr(from, buf, size); })) {
        return errno == ENOTSUP;  // a file system without extended attributes
    }
    std::vector<char> value;
    std::vector<char> present;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const std::size_t length = ::strnlen(name, names.size() - at);
        at += length + 1;
        if (!KeptAttribute(std::string_view(name, length))) continue;
        if (!ReadAttributeBytes(value, [from, name](void* buf, std::size_t size) {
                return ::fgetxattr(from, name, buf, size);
            })) {
            if (errno == ENODATA) continue;  // removed since the list was read
            return false;
        }
        if (ReadAttributeBytes(present,
                               [to, name](void* buf, std::size_t size) {
                                   return ::fgetxattr(to, name, buf, size);
                               }) &&
            present == value) {
            continue;
        }
        if (Calls().fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

}  // namespace

bool KeepMetadata(int from, const struct stat& old, int to) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        // Keep the owner where the system lets us; a plain rewrite would.
        if (Calls().fchown(to, old.st_uid, old.st_gid) != 0) {
            // Not permitted for an ordinary user: the group may still be kept.
            [[maybe_unused]] const int ignored =
                Calls().fchown(to, static_cast<uid_t>(-1), old.st_gid);
        }
    }
    if (Calls().fchmod(to, old.st_mode & 07777) != 0) return false;
    return CopyAttributes(from, to);
}

}  // namespace tavren
