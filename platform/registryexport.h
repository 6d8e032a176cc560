// SPDX-License-Identifier: MIT
// The text of a registry export file, as "regedit /e" writes it, read into
// keys and values:
//
//   Windows Registry Editor Version 5.00      (or: REGEDIT4)
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Example]
//   "Text"="C:\\Tools\\\"quoted\""
//   "Number"=dword:0000000a
//   "Bytes"=hex:01,02,03,04
//   "Other"=hex(7):41,00,00,00
//   @="the key's default value"
//
// What is accepted:
// - Encoding: a REGEDIT4 file without a byte order mark is ANSI text, code
//   page 932 as on a Japanese system (decoded through the converter's code
//   page tables; a line that is not code page 932 cannot be read). A Version
//   5.00 file, and a REGEDIT4 file with a byte order mark, is UTF-8, with or
//   without the mark, or UTF-16LE with its mark (the form in which Windows
//   writes Version 5.00 files).
// - Lines end in CR LF or LF. Blank lines and lines starting with ";" are
//   skipped. The first line that is not blank must be one of the two headers.
// - Sections name a key below HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
//   HKEY_LOCAL_MACHINE, HKEY_USERS or HKEY_CURRENT_CONFIG; "[-KEY]" removes the
//   key and everything below it. A key exists if a section names it or a key
//   below it. Key and value names are compared without regard to ASCII case.
// - Values: "name"="text" (escapes \\ and \" only) is REG_SZ, stored as its
//   UTF-8 bytes and a terminating zero byte; dword:XXXXXXXX (1 to 8 hex digits)
//   is REG_DWORD, four bytes least significant first; hex:.. is REG_BINARY and
//   hex(N):.. type N (hex), the bytes as written (text in hex form stays as
//   written, UTF-16LE in a Version 5.00 file). A hex list continues on the
//   next line after a trailing backslash. @ names the default value, "name"=-
//   removes a value. A later value of the same name replaces an earlier one.
//
// Whatever cannot be read that way is absent: text without the header has no
// keys; a section line that cannot be read names no key (its values are
// dropped); a value line that cannot be read is dropped on its own. Parsing
// never fails otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace tavren {

struct RegistryValue {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;
};

// The keys of one export: key path "ROOT\path" in ASCII lower case (the root as
// its handle in decimal) -> value name in lower case -> value.
using RegistryKeys = std::map<std::string, std::map<std::string, RegistryValue>>;

// Parses the bytes of an export file as described above.
RegistryKeys ParseRegistryExport(std::string_view bytes);

// A key or value name as RegistryKeys holds it: in ASCII lower case.
std::string RegistryName(std::string_view name);

// The path in RegistryKeys of the key `path` (backslash separated, empty parts
// dropped) below `root`.
std::string RegistryKeyPath(HKEY root, std::string_view path);

}  // namespace tavren
