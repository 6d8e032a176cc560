// SPDX-License-Identifier: MIT
// The registry as the system information launcher sees it: open a key, read one
// value into a caller's buffer, close the key. The calls keep the shape and the
// result codes of the Win32 registry API, so the lookup code reads as it would
// on Windows; on this platform the keys come from a registry export file.
#pragma once

#include <cstdint>
#include <string>

namespace tavren {

// A key handle: either one of the predefined roots or a handle that
// RegOpenKeyEx returned.
using HKEY = std::uint32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Result codes.
inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_MORE_DATA = 234;

// Value types.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

// Access rights.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr std::uint32_t READ_CONTROL = 0x00020000;

class IRegistry {
  public:
    virtual ~IRegistry() = default;

    // Opens subKey below root (a predefined root or an open handle). On
    // ERROR_SUCCESS *result holds a new handle that RegCloseKey releases.
    // Names are UTF-8 and compared without regard to ASCII case.
    virtual long RegOpenKeyEx(HKEY root, const std::string& subKey, std::uint32_t options,
                              std::uint32_t samDesired, HKEY* result) = 0;

    // Reads the value valueName ("" is the key's default value) of an open key.
    // *type receives the value's type, data the stored bytes; *dataLen holds the
    // buffer's size on entry and the value's size on return. A value larger than
    // the buffer gives ERROR_MORE_DATA and leaves the buffer alone. reserved must
    // be null. type and data may be null; dataLen may be null only when data is.
    virtual long RegQueryValueEx(HKEY key, const std::string& valueName, std::uint32_t* reserved,
                                 std::uint32_t* type, std::uint8_t* data,
                                 std::uint32_t* dataLen) = 0;

    virtual long RegCloseKey(HKEY key) = 0;
};

}  // namespace tavren
