// SPDX-License-Identifier: MIT
// The About dialog's system information launcher: finds the system information
// tool through two registry entries below HKEY_LOCAL_MACHINE and starts it.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

#include "platform/registry.h"

class QWidget;

namespace tavren {

class IFileTest;
class IMessageBox;
class IProcessLauncher;

// The rights the keys are opened with: READ_CONTROL and the six key rights
// from KEY_QUERY_VALUE to KEY_CREATE_LINK.
inline constexpr std::uint32_t kSysInfoKeyAccess = READ_CONTROL | KEY_QUERY_VALUE | KEY_SET_VALUE |
                                                   KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS |
                                                   KEY_NOTIFY | KEY_CREATE_LINK;
inline constexpr std::uint32_t kKeyValueBufferSize = 1024;

inline const QString kSysInfoPathKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
inline const QString kSysInfoPathValue = QStringLiteral("PATH");
inline const QString kSysInfoFolderKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
inline const QString kSysInfoFolderValue = QStringLiteral("MSINFO");
inline const QString kSysInfoProgramName = QStringLiteral("MSINFO32.EXE");

inline const QString kSysInfoUnavailable = QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません");

// Raised by GetKeyValue for a text value that fills the whole buffer without a
// terminating zero byte.
class KeyValueError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the value SubKeyRef of the key KeyName below KeyRoot into KeyVal and
// returns true. REG_SZ gives the text up to its first zero byte, REG_DWORD its
// unsigned decimal text; a value of any other type leaves KeyVal as it was and
// still counts as read. A key or value that cannot be read, including one
// larger than the 1024-byte buffer, empties KeyVal and returns false. The key
// is closed on every path on which it was opened.
bool GetKeyValue(IRegistry& registry, HKEY KeyRoot, const QString& KeyName,
                 const QString& SubKeyRef, QString& KeyVal);

// What the launcher uses; the application owns the services behind it.
struct SysInfoServices {
    IRegistry& registry;
    IFileTest& fileTest;
    IProcessLauncher& launcher;
    IMessageBox& messageBox;
};

// Starts the tool named by the first entry, else MSINFO32.EXE in the folder
// named by the second if that file exists. When neither works it shows
// "現時点ではｼｽﾃﾑ情報を使用できません" over owner.
void StartSysInfo(const SysInfoServices& services, QWidget* owner);

}  // namespace tavren
