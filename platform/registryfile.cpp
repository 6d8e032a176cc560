// SPDX-License-Identifier: MIT
#include "platform/registryfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace tavren {
namespace {

// Serves registry opens, queries and closes from the parsed text of one export file. An open below
// a predefined root goes through Load, which parses the file again only when its stamp differs
// from the cached one; an open below an earlier handle reuses that handle's parse. A handle stands
// for a shared parse plus a lower-case path, so later changes to the file do not reach it. Queries
// search that parse, and closing gives up the handle's share of it.
bool IsPredefinedRoot(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
           key == HKEY_USERS || key == HKEY_CURRENT_CONFIG;
}

// Paths are sorted, so the first one not less than `path\` is a key below it if there is one. The
// trailing backslash keeps siblings out: with only `1\ab\c` stored, `1\ab` exists and `1\a` does
// not.
bool KeyExists(const RegistryKeys& keys, const std::string& path) {
    if (keys.contains(path)) return true;
    const std::string below = path + '\\';
    const auto it = keys.lower_bound(below);
    return it != keys.end() && it->first.starts_with(below);
}

// Closes a file descriptor when the read leaves.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Up to limit + 1 bytes of an open file; nullopt on a read error.
std::optional<std::string> ReadUpTo(int fd, std::size_t limit) {
    // The extra byte tells a file that just fits from one that is too large: with a limit of 4, a
    // result of 5 bytes means over the limit.
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

RegistryFile::FileStamp StampOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size), Nanoseconds(info.st_mtim),
            Nanoseconds(info.st_ctim)};
}

}  // namespace

RegistryFile::RegistryFile(std::string path) : path_(std::move(path)) {}

std::shared_ptr<const RegistryKeys> RegistryFile::Load() {
    static const auto kNoKeys = std::make_shared<const RegistryKeys>();
    // Not blocking: a FIFO or a device at the path would otherwise hold the
    // open (and the window) until someone writes to it. Only a regular file is
    // read; anything else has no keys.
    const FileDescriptor fd(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // Type, size and times come from the open descriptor, not the path, so they describe the very
    // file read below even if the path is replaced meanwhile.
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return kNoKeys;
    const FileStamp stamp = StampOf(info);
    if (cached_ && stamp == cachedStamp_) return cached_;

    std::shared_ptr<const RegistryKeys> keys = kNoKeys;
    if (static_cast<std::uint64_t>(info.st_size) <= RegistryFile::kMaxFileSize) {
        const auto bytes = ReadUpTo(fd.get(), RegistryFile::kMaxFileSize);
        if (!bytes) return kNoKeys;  // not kept: the next opening tries again
        ++reads_;
        // The file may have grown since fstat, so the size is checked again on what was read.
        if (bytes->size() <= RegistryFile::kMaxFileSize) {
            keys = std::make_shared<const RegistryKeys>(ParseRegistryExport(*bytes));
        }
    }
    cached_ = keys;
    cachedStamp_ = stamp;
    return keys;
}

long RegistryFile::RegOpenKeyEx(HKEY root, const std::string& subKey, std::uint32_t /*options*/,
                                std::uint32_t /*samDesired*/, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<const RegistryKeys> keys;
    std::string path;
    if (IsPredefinedRoot(root)) {
        keys = Load();
        path = RegistryKeyPath(root, subKey);
    } else if (const auto it = open_.find(root); it != open_.end()) {
        keys = it->second.keys;
        // Root 0 gives `0\b` for `B`; dropping the one digit leaves `\b` to append to the parent's
        // path. An empty subKey adds nothing, so the parent opens again under a new handle.
        path = it->second.path + RegistryKeyPath(0, subKey).substr(1);
    } else {
        return ERROR_INVALID_HANDLE;
    }
    // A path without a backslash is a root itself, which opens even when the file has no keys.
    const bool isRoot = path.find('\\') == std::string::npos;
    if (!isRoot && !KeyExists(*keys, path)) return ERROR_FILE_NOT_FOUND;
    const HKEY handle = next_++;
    open_[handle] = OpenKey{std::move(keys), std::move(path)};
    *result = handle;
    return ERROR_SUCCESS;
}

long RegistryFile::RegQueryValueEx(HKEY key, const std::string& valueName, std::uint32_t* reserved,
                                   std::uint32_t* type, std::uint8_t* data,
                                   std::uint32_t* dataLen) {
    const auto it = open_.find(key);
    if (it == open_.end()) return ERROR_INVALID_HANDLE;
    if (reserved != nullptr || (data != nullptr && dataLen == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    // A key known only through a key below it opens but has no entry of its own, hence no values.
    const auto keyIt = it->second.keys->find(it->second.path);
    if (keyIt == it->second.keys->end()) return ERROR_FILE_NOT_FOUND;
    const auto valueIt = keyIt->second.find(RegistryName(valueName));
    if (valueIt == keyIt->second.end()) return ERROR_FILE_NOT_FOUND;

    const RegistryValue& value = valueIt->second;
    const auto size = static_cast<std::uint32_t>(value.data.size());
    // Set before the size check, so a caller whose buffer is too small still learns the type along
    // with the needed size.
    if (type != nullptr) *type = value.type;
    if (data != nullptr) {
        if (size > *dataLen) {
            *dataLen = size;
            return ERROR_MORE_DATA;
        }
        std::copy(value.data.begin(), value.data.end(), data);
    }
    if (dataLen != nullptr) *dataLen = size;
    return ERROR_SUCCESS;
}

long RegistryFile::RegCloseKey(HKEY key) {
    return open_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace tavren
