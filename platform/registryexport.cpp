// SPDX-License-Identifier: MIT
#include "platform/registryexport.h"

#include <algorithm>
#include <optional>

#include "convert/cp932/cp932.h"

namespace tavren {
namespace {

// Turns the bytes of a registry export into a map from key path to named values. The text is first
// brought to UTF-8 and split into lines, then the header is checked, and the rest is read top to
// bottom as sections and value lines. A section sets the key that the value lines after it belong
// to, and later entries change or remove what earlier ones stored, so the order of lines matters.
// Key paths and value names are stored in ASCII lower case; RegistryKeyPath and RegistryName give
// the same spelling for a lookup. A malformed line is skipped without ending the parse.
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";

// Bytes from 0x80 up pass unchanged, so the parts of a multi-byte UTF-8 character are never
// altered.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A carriage return is dropped at the end only, which takes care of CRLF files, since SplitLines
// cuts at the line feed alone. The result is a view into the caller's text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == Lower(prefix);
}

// Picks the shortest form for the code point: U+3042 is below 0x10000 and becomes E3 81 82.
// Surrogates are not checked here; Utf16LeToUtf8 replaces unpaired ones before the call.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16LE (after its byte order mark) to UTF-8; unpaired surrogates become
// U+FFFD, an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        // A pair needs two more bytes, i + 2 and i + 3; at the end of the text a high surrogate
        // falls through and counts as unpaired.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600.
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                    (static_cast<char32_t>(low) - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
    }
    return out;
}

struct DecodedText {
    std::string text;
    bool marked = false;  // a byte order mark said what the text is
};

// The byte order mark is cut off, as it would otherwise stand before the header and make the
// comparison fail. Unmarked bytes are returned as they are, and the caller decides on their
// encoding once it knows the header.
DecodedText DecodeText(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        return {Utf16LeToUtf8(bytes.substr(2)), true};
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return {std::string(bytes.substr(3)), true};
    }
    return {std::string(bytes), false};
}

// The lines are views, so text must outlive them. Empty text gives one empty line, and a final
// line feed gives an empty last line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Full root names only, in either case; a short form such as HKLM gives nullopt, and the section
// then names no key.
std::optional<HKEY> RootByName(std::string_view name) {
    const std::string lower = Lower(name);
    if (lower == "hkey_classes_root") return HKEY_CLASSES_ROOT;
    if (lower == "hkey_current_user") return HKEY_CURRENT_USER;
    if (lower == "hkey_local_machine") return HKEY_LOCAL_MACHINE;
    if (lower == "hkey_users") return HKEY_USERS;
    if (lower == "hkey_current_config") return HKEY_CURRENT_CONFIG;
    return std::nullopt;
}

// A quoted string with the escapes \\ and \" at the start of s; on success s is
// advanced past the closing quote.
std::optional<std::string> TakeQuoted(std::string_view& s) {
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\') {
            // Any other character after a backslash, or none, rejects the string; s is then left
            // as it was.
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return std::nullopt;
            out += s[++i];
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// maxDigits must not exceed 8, or the shifts would push the first digits out of the 32 bits. No
// sign, prefix or blank is accepted.
std::optional<std::uint32_t> ParseHexNumber(std::string_view s, std::size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : s) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f') {
            digit = static_cast<std::uint32_t>(LowerAscii(c) - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = (value << 4) | digit;
    }
    return value;
}

// Blanks around each byte are allowed, which lets continuation lines be joined without care for
// spacing. An empty list is valid and gives no bytes, but an empty item, as in "01,,02", rejects
// the whole list.
std::optional<std::vector<std::uint8_t>> ParseHexList(std::string_view s) {
    std::vector<std::uint8_t> bytes;
    s = Trim(s);
    if (s.empty()) return bytes;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find(',', start);
        if (end == std::string_view::npos) end = s.size();
        const auto byte = ParseHexNumber(Trim(s.substr(start, end - start)), 2);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*byte));
        start = end + 1;
    }
    return bytes;
}

struct ParsedValue {
    std::string name;
    std::optional<RegistryValue> value;  // empty: "name"=- removes the value
};

// The data after "=": a string, a dword or a hex list; nullopt if malformed.
std::optional<ParsedValue> ParseValueLine(std::string_view line) {
    ParsedValue parsed;
    // "@" stands for the key's default value, which is stored under the empty name.
    if (!line.empty() && line.front() == '@') {
        line.remove_prefix(1);
    } else {
        auto name = TakeQuoted(line);
        if (!name) return std::nullopt;
        parsed.name = Lower(*name);
    }
    line = Trim(line);
    if (line.empty() || line.front() != '=') return std::nullopt;
    line = Trim(line.substr(1));

    // Returned with a name but no value, which the caller takes as a removal; nullopt would mean a
    // malformed line instead.
    if (line == "-") return parsed;
    RegistryValue value;
    if (!line.empty() && line.front() == '"') {
        auto text = TakeQuoted(line);
        if (!text || !Trim(line).empty()) return std::nullopt;
        value.type = REG_SZ;
        value.data.assign(text->begin(), text->end());
        // The stored bytes include the terminating null, so "ab" has a size of 3.
        value.data.push_back(0);
    } else if (StartsWithNoCase(line, "dword:")) {
        const auto number = ParseHexNumber(line.substr(6), 8);
        if (!number) return std::nullopt;
        value.type = REG_DWORD;
        // Stored lowest byte first, whatever the host's byte order: dword:00000102 becomes 02 01
        // 00 00.
        for (int shift = 0; shift < 32; shift += 8) {
            value.data.push_back(static_cast<std::uint8_t>((*number >> shift) & 0xFFu));
        }
    } else if (StartsWithNoCase(line, "hex:")) {
        auto bytes = ParseHexList(line.substr(4));
        if (!bytes) return std::nullopt;
        value.type = REG_BINARY;
        value.data = std::move(*bytes);
    } else if (StartsWithNoCase(line, "hex(")) {
        // The number in parentheses is the type in hexadecimal, so hex(7): gives REG_MULTI_SZ. The
        // bytes are kept as listed.
        const std::size_t close = line.find("):");
        if (close == std::string_view::npos) return std::nullopt;
        const auto type = ParseHexNumber(line.substr(4, close - 4), 8);
        auto bytes = ParseHexList(line.substr(close + 2));
        if (!type || !bytes) return std::nullopt;
        value.type = *type;
        value.data = std::move(*bytes);
    } else {
        return std::nullopt;
    }
    parsed.value = std::move(value);
    return parsed;
}

// The key and the keys below it. Those below sort together, right after
// "path\\", so the removal costs a search and the keys it removes.
void RemoveKeyTree(RegistryKeys& keys, const std::string& path) {
    keys.erase(path);
    // The separator keeps siblings apart: removing "a" takes "a\b" along but leaves "ab".
    const std::string below = path + '\\';
    const auto first = keys.lower_bound(below);
    auto last = first;
    while (last != keys.end() && last->first.starts_with(below)) ++last;
    keys.erase(first, last);
}

}  // namespace

std::string RegistryName(std::string_view name) {
    return Lower(name);
}

// The root's decimal number comes first, then each part in lower case. Empty parts are skipped, so
// leading, doubled and trailing separators make no difference: HKEY_LOCAL_MACHINE with
// "\Software\\Foo" gives "2147483650\software\foo".
std::string RegistryKeyPath(HKEY root, std::string_view path) {
    std::string out = std::to_string(root);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            out += '\\';
            out += Lower(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

RegistryKeys ParseRegistryExport(std::string_view bytes) {
    RegistryKeys keys;
    // Must stay alive until the end, since the lines are views into its text.
    const DecodedText decoded = DecodeText(bytes);
    std::vector<std::string_view> lines = SplitLines(decoded.text);

    std::size_t i = 0;
    while (i < lines.size() && Trim(lines[i]).empty()) ++i;
    if (i == lines.size()) return keys;
    const std::string_view header = Trim(lines[i]);
    if (header != kHeader4 && header != kHeader5) return keys;
    ++i;

    // A REGEDIT4 file without a byte order mark is ANSI text: code page 932 on
    // a Japanese system. Its lines are decoded before they are read, since a
    // two-byte character may end in the byte of "\\" or "]"; a line that is
    // not code page 932 is left empty, or "[" when it opened a section, so
    // that the section names no key.
    std::vector<std::string> ansiLines;
    if (header == kHeader4 && !decoded.marked) {
        ansiLines.reserve(lines.size() - i);
        for (std::size_t k = i; k < lines.size(); ++k) {
            std::string line;
            if (!cp932::Decode(lines[k], line)) {
                line = Trim(lines[k]).starts_with('[') ? std::string("[") : std::string();
            }
            ansiLines.push_back(std::move(line));
        }
        // The undecoded lines give way to views into ansiLines, which must not change from here
        // on. The index i still points at the first line after the header.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
        lines.insert(lines.end(), ansiLines.begin(), ansiLines.end());
    }

    std::optional<std::string> current;  // the section's key, if it names one
    for (; i < lines.size(); ++i) {
        std::string line(Trim(lines[i]));
        if (line.empty() || line.front() == ';') continue;

        if (line.front() == '[') {
            // Cleared before the section is checked, so that values below a malformed, unknown or
            // removed key are dropped and not added to the key before it.
            current.reset();
            if (line.back() != ']') continue;
            std::string_view inner = std::string_view(line).substr(1, line.size() - 2);
            const bool remove = !inner.empty() && inner.front() == '-';
            if (remove) inner.remove_prefix(1);
            const std::size_t slash = inner.find('\\');
            const auto root = RootByName(inner.substr(0, slash));
            if (!root) continue;
            const std::string path = RegistryKeyPath(
                *root, slash == std::string_view::npos ? std::string_view{} : inner.substr(slash));
            if (remove) {
                RemoveKeyTree(keys, path);
            } else {
                // Creates the key even if no value follows; a key named by an earlier section
                // keeps its values, and the new ones are merged in.
                keys[path];
                current = path;
            }
            continue;
        }

        // A hex list continues on the next line after a trailing "\"; a line that
        // starts a section, a value or a comment is never a continuation.
        while (!line.empty() && line.back() == '\\' && i + 1 < lines.size()) {
            const std::string_view next = Trim(lines[i + 1]);
            if (!next.empty() && (next.front() == '[' || next.front() == '"' ||
                                  next.front() == '@' || next.front() == ';')) {
                break;
            }
            // The joined line is tested again, so a list may run over many lines: "hex:01,\" and
            // "02" become "hex:01,02".
            line.pop_back();
            line += next;
            ++i;
        }
        if (!current) continue;
        auto parsed = ParseValueLine(line);
        if (!parsed) continue;
        auto& values = keys[*current];
        if (parsed->value) {
            values[parsed->name] = std::move(*parsed->value);
        } else {
            values.erase(parsed->name);
        }
    }
    return keys;
}

}  // namespace tavren
