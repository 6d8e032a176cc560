// SPDX-License-Identifier: MIT
#include "ui/sysinfo.h"

#include <QDir>
#include <algorithm>
#include <array>

#include "platform/filetest.h"
#include "platform/processlauncher.h"
#include "ui/messagebox.h"

namespace tavren {
namespace {

// Closes an opened key when the lookup leaves, by whatever way.
class OpenedKey {
  public:
    // Takes a key that is already open and keeps only a reference to the registry, which must
    // outlive this object.
    OpenedKey(IRegistry& registry, HKEY key) : registry_(registry), key_(key) {}
    ~OpenedKey() { registry_.RegCloseKey(key_); }
    // A copy would close the same key a second time.
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

  private:
    IRegistry& registry_;
    HKEY key_;
};

}  // namespace

bool GetKeyValue(IRegistry& registry, HKEY KeyRoot, const QString& KeyName,
                 const QString& SubKeyRef, QString& KeyVal) {
    HKEY hKey = 0;
    if (registry.RegOpenKeyEx(KeyRoot, KeyName.toStdString(), 0, kSysInfoKeyAccess, &hKey) !=
        ERROR_SUCCESS) {
        KeyVal.clear();
        return false;
    }
    // Created only after the open succeeded, so a key that never opened is not closed, while the
    // returns and the throw below all close it.
    const OpenedKey opened(registry, hKey);

    // Zero-filled, so a text stored without its terminator still ends at the first untouched byte;
    // only 1024 non-zero bytes lead to the throw.
    std::array<std::uint8_t, kKeyValueBufferSize> tmpVal{};
    std::uint32_t KeyValType = 0;
    std::uint32_t KeyValSize = kKeyValueBufferSize;
    if (registry.RegQueryValueEx(hKey, SubKeyRef.toStdString(), nullptr, &KeyValType, tmpVal.data(),
                                 &KeyValSize) != ERROR_SUCCESS) {
        KeyVal.clear();
        return false;
    }

    switch (KeyValType) {
        case REG_SZ: {
            const auto zero = std::find(tmpVal.begin(), tmpVal.end(), std::uint8_t{0});
            if (zero == tmpVal.end()) {
                throw KeyValueError("registry text value without a terminating zero byte");
            }
            KeyVal = QString::fromUtf8(reinterpret_cast<const char*>(tmpVal.data()),
                                       zero - tmpVal.begin());
            break;
        }
        case REG_DWORD: {
            // The lowest byte comes first: 10 01 00 00 in hex is 16 + 256 = 272. The casts come
            // before the shifts because a byte would otherwise be promoted to signed int, which a
            // top byte of 80 hex or more shifted by 24 does not fit.
            const std::uint32_t number = static_cast<std::uint32_t>(tmpVal[0]) |
                                         static_cast<std::uint32_t>(tmpVal[1]) << 8 |
                                         static_cast<std::uint32_t>(tmpVal[2]) << 16 |
                                         static_cast<std::uint32_t>(tmpVal[3]) << 24;
            KeyVal = QString::number(number);
            break;
        }
        default:
            break;  // KeyVal keeps the caller's value
    }
    return true;
}

// The second entry is looked up only when the first cannot be read. If the first is read but its
// program does not start, control goes straight to the message.
void StartSysInfo(const SysInfoServices& services, QWidget* owner) {
    try {
        QString SysInfoPath;
        if (GetKeyValue(services.registry, HKEY_LOCAL_MACHINE, kSysInfoPathKey, kSysInfoPathValue,
                        SysInfoPath)) {
            if (!services.launcher.Launch(SysInfoPath).has_value()) return;  // started
        } else if (GetKeyValue(services.registry, HKEY_LOCAL_MACHINE, kSysInfoFolderKey,
                               kSysInfoFolderValue, SysInfoPath)) {
            SysInfoPath += QDir::separator() + kSysInfoProgramName;
            // The launch is tried only if the file test passes; a missing file falls through to
            // the message.
            if (services.fileTest.IsVisibleFile(SysInfoPath) &&
                !services.launcher.Launch(SysInfoPath).has_value()) {
                return;  // started
            }
        }
    } catch (...) {
        // Any failure on the way ends in the one message below.
    }
    // Reached on every path that did not return after a successful start. It stands outside the
    // try block, so an exception from the box itself goes on to the caller.
    services.messageBox.Show(
        MsgRequest{owner, kSysInfoUnavailable, kAppTitle, MsgButtons::Ok, MsgIcon::None});
}

}  // namespace tavren
