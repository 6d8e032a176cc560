// SPDX-License-Identifier: MIT
// A read-only registry read from a registry export file (the text that
// "regedit /e" writes; what of it is read is told in registryexport.h).
//
// A file that is missing, is not a regular file (a FIFO, a device, a folder)
// or is larger than 4 MiB has no keys. Reading never fails otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/registry.h"
#include "platform/registryexport.h"

namespace tavren {

class RegistryFile final : public IRegistry {
  public:
    explicit RegistryFile(std::string path);

    // The largest file read; a larger one has no keys.
    static constexpr std::size_t kMaxFileSize = std::size_t{4} * 1024 * 1024;

    // Each opening of a key below a predefined root looks at the file (opened
    // without blocking) and parses it again only when it is another file or
    // has changed since the last parse (device, inode, size, modification and
    // change times), so a lookup sequence parses it once. An open key sees
    // the file as it was when the key was opened.
    long RegOpenKeyEx(HKEY root, const std::string& subKey, std::uint32_t options,
                      std::uint32_t samDesired, HKEY* result) override;
    long RegQueryValueEx(HKEY key, const std::string& valueName, std::uint32_t* reserved,
                         std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLen) override;
    long RegCloseKey(HKEY key) override;

    // Number of keys opened and not yet closed.
    std::size_t OpenKeyCount() const { return open_.size(); }

    // Number of times the file's bytes were read and parsed.
    std::size_t ReadCount() const { return reads_; }

    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;  // nanoseconds
        std::int64_t changed = 0;   // nanoseconds
        bool operator==(const FileStamp&) const = default;
    };

  private:
    struct OpenKey {
        std::shared_ptr<const RegistryKeys> keys;
        std::string path;  // as in RegistryKeys
    };

    // The keys of the file as it is now; no keys when it cannot be read.
    std::shared_ptr<const RegistryKeys> Load();

    std::string path_;
    std::shared_ptr<const RegistryKeys> cached_;  // the last parse, of the file cachedStamp_
    FileStamp cachedStamp_;
    std::size_t reads_ = 0;
    std::map<HKEY, OpenKey> open_;
    HKEY next_ = 1;
};

}  // namespace tavren
