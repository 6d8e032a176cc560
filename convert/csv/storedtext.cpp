// SPDX-License-Identifier: MIT
// Stored text read back: decoded, searched for characters that the code page
// lacks, and passed on as UTF-8 or as character references; and what the
// reading tells the warnings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/cp932/cp932.h"
#include "convert/csv/inputencoding.h"
#include "convert/csv/storedpairs.h"
#include "convert/utf8.h"

namespace tavren {

using csv_detail::IsPairHalf;
using csv_detail::JoinedPair;
using csv_detail::kPrivateFirst;

namespace {

// Walks stored text character by character: `each(cp, begin, end)` for every
// character, a pair of user-defined codes joined into the character it stands
// for when `pairs`. False at bytes that are not code page 932.
template <class Each>
bool WalkStored(std::string_view stored, bool pairs, Each each) {
    const cp932::Tables& t = cp932::GetTables();
    const auto* p = reinterpret_cast<const unsigned char*>(stored.data());
    const unsigned char* const end = p + stored.size();
    std::int32_t high = -1;
    const unsigned char* high_at = nullptr;
    while (p < end) {
        const unsigned char* const at = p;
        std::uint32_t cp = cp932::kNoChar;
        if (t.kind[*p] == cp932::ByteKind::Single) {
            cp = t.single[*p];
            ++p;
        } else if (t.kind[*p] == cp932::ByteKind::Lead && end - p >= 2) {
            cp = t.pair[p[0]][p[1]];
            p += 2;
        }
        if (cp == cp932::kNoChar) return false;
        if (pairs && IsPairHalf(cp)) {
            if (high < 0) {
                high = static_cast<std::int32_t>(cp - kPrivateFirst);
                high_at = at;
                continue;
            }
            each(JoinedPair(high, cp), high_at, p);
            high = -1;
            continue;
        }
        if (high >= 0) {
            each(kPrivateFirst + static_cast<std::uint32_t>(high), high_at, at);
            high = -1;
        }
        each(cp, at, p);
    }
    if (high >= 0) each(kPrivateFirst + static_cast<std::uint32_t>(high), high_at, end);
    return true;
}

}  // namespace

bool DecodeStored(std::string_view stored, bool utf8_input, std::string& out) {
    if (!utf8_input) return cp932::Decode(stored, out);
    return WalkStored(stored, true,
                      [&out](std::uint32_t cp, const unsigned char*, const unsigned char*) {
                          out += Utf8Of(cp);
                      });
}

bool HoldsForeign(std::string_view stored, std::uint32_t& cp) {
    bool found = false;
    WalkStored(stored, true,
               [&](std::uint32_t c, const unsigned char* begin, const unsigned char* end) {
                   // A joined pair spans four bytes.
                   if (!found && end - begin == 4) {
                       found = true;
                       cp = c;
                   }
               });
    return found;
}

bool FindForeignName(std::string_view line0, bool quotes, ForeignName& found) {
    std::vector<std::string> names;
    if (quotes) {
        SplitQuoted(line0, names);
    } else {
        names = SplitFields(line0);
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        std::uint32_t cp = 0;
        if (!HoldsForeign(names[k], cp)) continue;
        found.column = k;
        found.name.clear();
        DecodeStored(names[k], true, found.name);
        found.character = Utf8Of(cp);
        return true;
    }
    return false;
}

namespace {

// Code page 932 bytes of a document, character by character across pieces:
// `each(cp, bytes, n)` for every character (cp of the pair's two codes as
// they stand).
template <class Each>
void WalkPiece(const char* data, std::size_t size, int& lead, Each each) {
    const cp932::Tables& t = cp932::GetTables();
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    while (p < end) {
        if (lead >= 0) {
            const unsigned char bytes[2] = {static_cast<unsigned char>(lead), *p};
            each(t.pair[lead][*p], bytes, 2);
            lead = -1;
            ++p;
            continue;
        }
        if (t.kind[*p] == cp932::ByteKind::Lead) {
            if (end - p < 2) {
                lead = *p++;
                continue;
            }
            each(t.pair[p[0]][p[1]], p, 2);
            p += 2;
            continue;
        }
        each(t.kind[*p] == cp932::ByteKind::Single ? t.single[*p] : cp932::kNoChar, p, 1);
        ++p;
    }
}

}  // namespace

void StoredUtf8Sink::Emit(std::uint32_t cp) {
    if (IsPairHalf(cp)) {
        if (high_ < 0) {
            high_ = static_cast<std::int32_t>(cp - kPrivateFirst);
            return;
        }
        out_ += Utf8Of(JoinedPair(high_, cp));
        high_ = -1;
        return;
    }
    if (high_ >= 0) out_ += Utf8Of(kPrivateFirst + static_cast<std::uint32_t>(high_));
    high_ = -1;
    out_ += Utf8Of(cp);
}

bool StoredUtf8Sink::Write(const char* data, std::size_t size) {
    out_.clear();
    bool ok = true;
    WalkPiece(data, size, lead_, [&](std::uint32_t cp, const unsigned char*, std::size_t) {
        if (cp == cp932::kNoChar) {
            ok = false;
        } else if (ok) {
            Emit(cp);
        }
    });
    if (!ok) {
        // The writer gives only valid code page 932.
        errno = EILSEQ;
        return false;
    }
    return next_.Write(out_.data(), out_.size());
}

bool ReferenceSink::Write(const char* data, std::size_t size) {
    out_.clear();
    WalkPiece(data, size, lead_, [&](std::uint32_t cp, const unsigned char* bytes, std::size_t n) {
        if (cp != cp932::kNoChar && IsPairHalf(cp)) {
            if (high_ < 0) {
                high_ = static_cast<std::int32_t>(cp - kPrivateFirst);
                std::memcpy(high_bytes_, bytes, 2);
                return;
            }
            const std::uint32_t c = JoinedPair(high_, cp);
            high_ = -1;
            char ref[16];
            std::snprintf(ref, sizeof ref, "&#x%X;", c);
            out_ += ref;
            findings_.AddReference(c);
            return;
        }
        if (high_ >= 0) out_.append(high_bytes_, 2);  // a lone code of the area
        high_ = -1;
        out_.append(reinterpret_cast<const char*>(bytes), n);
    });
    return next_.Write(out_.data(), out_.size());
}

bool IsXmlNameStored(std::string_view stored, bool utf8_input) {
    if (!utf8_input) return IsXmlNameCp932(stored);
    std::string utf8;
    return DecodeStored(stored, true, utf8) && IsXmlName(utf8);
}

void NoteReading(const LineStore& store, Findings& findings) {
    findings.lf_only = store.reading.lf_lines;
    findings.utf8_guessed = store.reading.utf8 && store.reading.guessed;
    findings.utf8_mark = store.reading.bom;
    for (const auto& [before, after] : store.made_names) findings.made_names.Add({before, after});
}

bool ForeignNameText(const ConvertJob& job, const LineStore& store, std::string& text) {
    if (!store.reading.utf8 || job.encoding == DocumentEncoding::Utf8 || !job.header ||
        store.linecount < 2) {
        return false;
    }
    ForeignName found;
    if (!FindForeignName(store.csvline[0], job.quotes, found)) return false;
    text = "「" + found.name + "」（" + std::to_string(found.column + 1) + "列目）の「" +
           found.character + "」";
    if (job.command_line) text += "\n--encoding utf-8 で書き出してください。";
    return true;
}

}  // namespace tavren
