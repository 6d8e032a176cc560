// SPDX-License-Identifier: MIT
#include "convert/xmldocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "convert/cp932.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavren {

namespace {

// The entity of each byte that escaping replaces, or null; entities padded to
// eight bytes so that one fixed-size copy writes any of them.
struct EscapeTable {
    const char* entity[256] = {};
    std::uint8_t length[256] = {};
    char padded[256][8] = {};
    constexpr EscapeTable() {
        Set('&', "&amp;");
        Set('<', "&lt;");
        Set('>', "&gt;");
        Set('\'', "&apos;");
        Set('"', "&quot;");
    }
    constexpr void Set(unsigned char c, const char* e) {
        entity[c] = e;
        std::uint8_t n = 0;
        while (e[n] != '\0') {
            padded[c][n] = e[n];
            ++n;
        }
        length[c] = n;
    }
};
constexpr EscapeTable kEscape;

#if defined(__SSE2__)
// Bit i set where byte i of `v` is one of the five (or, with `comma`, a comma).
inline unsigned StopMask(__m128i v, bool comma) {
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')),
                                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
                                            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')))),
                               _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    if (comma) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// The number of commas in `text`.
std::size_t CountCommas(std::string_view text) {
    std::size_t n = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        n += static_cast<std::size_t>(
            __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)))));
    }
#endif
    for (; p < end; ++p) n += *p == ',' ? 1 : 0;
    return n;
}

// Writes `n` in decimal digits at the start of `out`; returns their number.
std::size_t Digits(std::size_t n, char* out) {
    char digits[24];
    char* d = digits + sizeof digits;
    do {
        *--d = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    const auto len = static_cast<std::size_t>(digits + sizeof digits - d);
    std::memcpy(out, d, len);
    return len;
}

// Writes the document into a buffer that goes to the sink when it fills up.
class DocumentWriter {
  public:
    explicit DocumentWriter(ByteSink& sink)
        : sink_(sink),
          buf_(std::make_unique<char[]>(kSize + kSlack)),
          tables_(cp932::GetTables()) {}

    // UTF-8 text (the job's names, fixed texts), encoded into code page 932.
    bool Text(std::string_view utf8) {
        if (failed_) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const unsigned char* const end = p + utf8.size();
        while (p < end) {
            if (used_ + 2 > kSize && !Flush()) return false;
            if (*p < 0x80 && tables_.ascii_identity) {
                buf_[used_++] = static_cast<char>(*p++);
                continue;
            }
            std::uint32_t cp = 0;
            const std::size_t n = cp932::ReadUtf8(p, end, cp);
            if (!tables_.available || n == 0 || cp > 0xFFFF || tables_.code[cp] == cp932::kNoCode) {
                return Fail(WriteStatus::Unencodable);
            }
            const std::uint16_t c = tables_.code[cp];
            if (c >= 0x100) buf_[used_++] = static_cast<char>(c >> 8);
            buf_[used_++] = static_cast<char>(c & 0xFF);
            p += n;
        }
        return true;
    }

    // Bytes as they are; a long run goes to the sink in buffer-sized pieces.
    bool Raw(const char* data, std::size_t n) {
        if (failed_) return false;
        if (Room() >= n) {
            std::memcpy(buf_.get() + used_, data, n);
            used_ += n;
            return true;
        }
        while (n > 0) {
            if (Room() == 0 && !Flush()) return false;
            const std::size_t take = std::min(n, Room());
            std::memcpy(buf_.get() + used_, data, take);
            used_ += take;
            data += take;
            n -= take;
        }
        return true;
    }
    bool Raw(std::string_view s) { return Raw(s.data(), s.size()); }

    // Room for `n` bytes (at most the buffer's size) written straight into the
    // buffer, then handed back with Commit; null when the sink failed.
    char* Reserve(std::size_t n) {
        if (failed_ || (Room() < n && !Flush())) return nullptr;
        return buf_.get() + used_;
    }
    void Commit(char* end) { used_ = static_cast<std::size_t>(end - buf_.get()); }
    static constexpr std::size_t kMostReserved = 64 * 1024;
    bool EndLine() { return Raw("\r\n", 2); }

    bool Number(std::size_t n) {
        char digits[24];
        char* d = digits + sizeof digits;
        do {
            *--d = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        return Raw(d, static_cast<std::size_t>(digits + sizeof digits - d));
    }

    // Copies stored code page 932 text from `p` with the five replaced, up to
    // `end` or (with `comma`) the first comma; returns where it stopped, or null
    // when the sink failed.
    const char* Escaped(const char* p, const char* end, bool comma) {
        if (failed_) return nullptr;
        char* o = buf_.get() + used_;
        char* const limit = buf_.get() + kSize - 16;
        while (true) {
            if (o > limit) {
                used_ = static_cast<std::size_t>(o - buf_.get());
                if (!Flush()) return nullptr;
                o = buf_.get();
            }
#if defined(__SSE2__)
            if (end - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                const unsigned mask = StopMask(v, comma);
                if (mask == 0) {
                    o += 16;
                    p += 16;
                    continue;
                }
                const auto i = static_cast<unsigned>(__builtin_ctz(mask));
                o += i;
                p += i;
            }
#endif
            if (p == end) break;
            const auto c = static_cast<unsigned char>(*p);
            if (kEscape.entity[c] != nullptr) {
                std::memcpy(o, kEscape.padded[c], 8);
                o += kEscape.length[c];
            } else if (c == ',' && comma) {
                break;
            } else {
                *o++ = static_cast<char>(c);
            }
            ++p;
        }
        used_ = static_cast<std::size_t>(o - buf_.get());
        return p;
    }
    bool Escaped(std::string_view s) {
        return Escaped(s.data(), s.data() + s.size(), false) != nullptr;
    }

    bool Flush() {
        if (failed_) return false;
        if (used_ == 0) return true;
        if (!sink_.Write(buf_.get(), used_)) return Fail(WriteStatus::SinkFailed);
        used_ = 0;
        return true;
    }
    bool failed() const {
        return failed_;
    }
    WriteStatus status() const {
        return status_;
    }

  private:
    static constexpr std::size_t kSize = 256 * 1024;
    static constexpr std::size_t kSlack = 32;  // stores of sixteen may reach past the end

    // Free bytes before the buffer's nominal end; an escaped copy may end a
    // little past it, in the slack.
    std::size_t Room() const {
        return used_ < kSize ? kSize - used_ : 0;
    }

    bool Fail(WriteStatus s) {
        failed_ = true;
        status_ = s;
        return false;
    }

    ByteSink& sink_;
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;
    bool failed_ = false;
    WriteStatus status_ = WriteStatus::Ok;
    const cp932::Tables& tables_;
};

// Tags of up to this many bytes are copied with one fixed-size move, which
// reads and writes up to this far past them.
constexpr std::size_t kTagPadding = 16;

// Copies a tag into the buffer (which has the room); the source must be
// readable kTagPadding bytes from its start.
inline void CopyTag(char* o, std::string_view tag) {
    if (tag.size() <= kTagPadding) {
        std::memcpy(o, tag.data(), kTagPadding);
    } else {
        std::memcpy(o, tag.data(), tag.size());
    }
}

// The name or number of one field line, written into its opening and its
// closing tag: a short tag straight into the buffer, a long name through the
// checked writes, escaped on the way when line 0's names were not kept.
struct FieldTag {
    bool direct;
    std::string_view tag;        // the escaped name or the number
    std::string_view unescaped;  // the name as it stands, when `tag` is not kept

    bool Write(DocumentWriter& w, std::string_view before, std::string_view after) const {
        if (direct) {
            char* o = w.Reserve(tag.size() + 16);
            if (o == nullptr) return false;
            std::memcpy(o, before.data(), before.size());
            o += before.size();
            CopyTag(o, tag);
            o += tag.size();
            std::memcpy(o, after.data(), after.size());
            w.Commit(o + after.size());
            return true;
        }
        return w.Raw(before) && (unescaped.empty() ? w.Raw(tag) : w.Escaped(unescaped)) &&
               w.Raw(after);
    }
};

// The fields of line 0: how many there are, and, for the named form, their
// escaped names, made once for the whole document unless line 0 is very long
// (then each row walks line 0 again alongside its own fields).
class HeaderNames {
  public:
    HeaderNames(std::string_view line0, bool named) : line0_(line0) {
        if (!line0.empty()) count_ = 1 + CountCommas(line0);
        kept_ = named && line0.size() <= kKeepLimit;
        if (!kept_) return;
        ends_.reserve(count_);
        FieldCursor cursor(line0);
        std::string_view field;
        while (cursor.Next(field)) {
            escaped_ += EscapeItem(field);
            ends_.push_back(escaped_.size());
        }
        escaped_.append(kTagPadding, '\0');  // CopyTag may read this far past a name
    }
    std::size_t count() const { return count_; }
    bool kept() const { return kept_; }
    std::string_view line0() const { return line0_; }
    std::string_view Escaped(std::size_t k) const {
        const std::size_t begin = k == 0 ? 0 : ends_[k - 1];
        return std::string_view(escaped_).substr(begin, ends_[k] - begin);
    }

  private:
    static constexpr std::size_t kKeepLimit = 1 << 20;
    std::string_view line0_;
    std::size_t count_ = 0;
    bool kept_ = false;
    std::string escaped_;
    std::vector<std::size_t> ends_;
};

// The field lines of one line: field k under the name of field k of line 0, or
// numbered k + 1. Fields beyond line 0's last are dropped; empty values are
// left out unless `with_empty` (line 0's own block).
bool FieldLines(DocumentWriter& w, bool named, const HeaderNames& head, std::string_view line,
                bool with_empty) {
    if (line.empty()) return true;
    FieldCursor names(head.line0());  // used only when the names were not kept
    std::string_view name;
    const char* p = line.data();
    const char* const end = p + line.size();
    for (std::size_t k = 0; k < head.count(); ++k) {
        if (named && !head.kept()) names.Next(name);
        const bool empty = p == end || *p == ',';
        if (!empty || with_empty) {
            // The opening tag.
            char digits[24];
            const std::size_t nd = named ? 0 : Digits(k + 1, digits);
            const std::string_view tag = named
                                             ? (head.kept() ? head.Escaped(k) : std::string_view())
                                             : std::string_view(digits, nd);
            // Short tags go straight into the buffer; a long one (only a name
            // from line 0 can be long) goes through the checked writes.
            const bool direct =
                (!named || head.kept()) && tag.size() < DocumentWriter::kMostReserved;
            const FieldTag field_tag{direct, tag, head.kept() ? std::string_view() : name};
            if (!field_tag.Write(w, named ? "     <" : "     <td", ">")) return false;
            // The value, up to the next comma.
            p = w.Escaped(p, end, true);
            if (p == nullptr) return false;
            if (!field_tag.Write(w, named ? "</" : "</td", ">\r\n")) return false;
        }
        if (p == end) break;
        ++p;  // the comma
    }
    return !w.failed();
}

bool OpenLine(DocumentWriter& w, const ConvertJob& job) {
    return w.Raw("<", 1) && w.Text(job.linetag) && w.Raw(">", 1) && w.EndLine();
}

bool CloseLine(DocumentWriter& w, const ConvertJob& job) {
    return w.Raw("</", 2) && w.Text(job.linetag) && w.Raw(">", 1) && w.EndLine() && w.EndLine();
}

}  // namespace

std::string EscapeItem(std::string_view value) {
    std::size_t size = value.size();
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (kEscape.entity[b] != nullptr) size += kEscape.length[b] - 1u;
    }
    std::string out;
    out.reserve(size);
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (kEscape.entity[b] != nullptr) {
            out.append(kEscape.entity[b], kEscape.length[b]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

WriteStatus WriteXmlDocument(ByteSink& output, const ConvertJob& job, const LineStore& store) {
    DocumentWriter w(output);
    const auto lines = static_cast<std::size_t>(store.linecount);
    const std::string_view line0 = lines > 0 ? store.csvline[0] : std::string_view();

    bool ok = w.Raw(kXmlDeclaration) && w.EndLine();
    if (ok && job.xslt && !job.xslpass.empty()) {
        ok = w.Raw(R"(<?xml-stylesheet type="text/xsl" href=")") && w.Text(job.xslpass) &&
             w.Raw(R"(" ?>)") && w.EndLine();
    }
    ok = ok && w.EndLine() && w.Raw("<", 1) && w.Text(job.roottag) && w.Raw(">", 1) &&
         w.EndLine() && w.EndLine();

    // Line 0 in the numbered form: every field, empty ones included.
    const HeaderNames head(line0, job.header && lines > 1);
    auto first_line_block = [&]() { return FieldLines(w, false, head, line0, true); };

    if (ok && lines == 1 && !job.header) {
        // A lone line 0 is data: it forms a row block of its own.
        ok = OpenLine(w, job) && first_line_block() && CloseLine(w, job);
    }
    for (std::size_t i = 1; ok && i < lines; ++i) {
        ok = OpenLine(w, job);
        if (ok && i == 1 && !job.header) {
            ok = first_line_block() && CloseLine(w, job) && OpenLine(w, job);
        }
        ok = ok && FieldLines(w, job.header, head, store.csvline[i], false) && CloseLine(w, job);
    }
    ok = ok && w.Raw("</", 2) && w.Text(job.roottag) && w.Raw(">", 1) && w.EndLine() && w.Flush();
    return ok ? WriteStatus::Ok : w.status();
}

}  // namespace tavren
