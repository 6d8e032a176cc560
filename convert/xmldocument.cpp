#include "convert/xmldocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "convert/cp932.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavren {

namespace {

// The entity of each byte that EscapeItem replaces, or null.
struct EscapeTable {
    const char* entity[256] = {};
    std::uint8_t length[256] = {};
    constexpr EscapeTable() {
        Set('&', "&amp;", 5);
        Set('<', "&lt;", 4);
        Set('>', "&gt;", 4);
        Set('\'', "&apos;", 6);
        Set('"', "&quot;", 6);
    }
    constexpr void Set(unsigned char c, const char* e, std::uint8_t n) {
        entity[c] = e;
        length[c] = n;
    }
};
constexpr EscapeTable kEscape;

// Copies `text` to `o` with the five replaced, and returns the end. `o` must
// have room for six bytes for each byte of text, plus sixteen.
char* EscapeTo(char* o, std::string_view text) {
    static constexpr char kPadded[5][8] = {"&amp;", "&lt;", "&gt;", "&apos;", "&quot;"};
    auto padded = [](unsigned char c) -> const char* {
        switch (c) {
            case '&':
                return kPadded[0];
            case '<':
                return kPadded[1];
            case '>':
                return kPadded[2];
            case '\'':
                return kPadded[3];
            default:
                return kPadded[4];
        }
    };
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i apos = _mm_set1_epi8('\'');
    const __m128i quot = _mm_set1_epi8('"');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, apos))),
                         _mm_cmpeq_epi8(v, quot));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        const int mask = _mm_movemask_epi8(hit);
        if (mask == 0) {
            o += 16;
            p += 16;
            continue;
        }
        const auto i = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        const auto c = static_cast<unsigned char>(p[i]);
        std::memcpy(o + i, padded(c), 8);
        o += i + kEscape.length[c];
        p += i + 1;
    }
#endif
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p++);
        if (kEscape.entity[c] == nullptr) {
            *o++ = static_cast<char>(c);
        } else {
            std::memcpy(o, padded(c), 8);
            o += kEscape.length[c];
        }
    }
    return o;
}

// The length of the longest prefix of `text` that holds none of the five.
std::size_t PlainPrefix(std::string_view text) {
    const char* const begin = text.data();
    const char* p = begin;
    const char* const end = p + text.size();
#if defined(__SSE2__)
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i apos = _mm_set1_epi8('\'');
    const __m128i quot = _mm_set1_epi8('"');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, apos))),
                         _mm_cmpeq_epi8(v, quot));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return static_cast<std::size_t>(p - begin) +
                   static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        p += 16;
    }
#endif
    while (p < end && kEscape.entity[static_cast<unsigned char>(*p)] == nullptr) ++p;
    return static_cast<std::size_t>(p - begin);
}

// Encodes UTF-8 into code page 932 into a buffer that goes to the sink when it
// fills up.
class DocumentWriter {
  public:
    explicit DocumentWriter(ByteSink& sink)
        : sink_(sink),
          buf_(std::make_unique<char[]>(kSize + kSlack)),
          tables_(cp932::GetTables()) {}

    // UTF-8 text as it stands (names of the job, fixed texts), encoded.
    bool Text(std::string_view utf8) {
        if (tables_.ascii_identity) {
            bool ascii = true;
            for (const char c : utf8) ascii &= static_cast<unsigned char>(c) < 0x80;
            if (ascii) return Raw(utf8.data(), utf8.size());
        }
        return Encode(utf8);
    }
    // Stored code page 932 text (a value or a name from line 0), escaped.
    bool Escaped(std::string_view cp932) {
        while (!cp932.empty()) {
            const std::size_t plain = PlainPrefix(cp932);
            if (!Raw(cp932.data(), plain)) return false;
            if (plain == cp932.size()) break;
            const auto b = static_cast<unsigned char>(cp932[plain]);
            if (!Raw(kEscape.entity[b], kEscape.length[b])) return false;
            cp932.remove_prefix(plain + 1);
        }
        return true;
    }
    // A whole field line, <name>value</name> (named) or <tdN>value</tdN>.
    bool NamedFieldLine(std::string_view name, std::string_view value) {
        const std::size_t worst = 16 + 6 * (2 * name.size() + value.size()) + kSlack;
        if (worst > kSize || failed_) {
            return Raw("     <", 6) && Escaped(name) && Raw(">", 1) && Escaped(value) &&
                   Raw("</", 2) && Escaped(name) && Raw(">\r\n", 3);
        }
        if (kSize - used_ < worst && !Flush()) return false;
        char* o = buf_.get() + used_;
        std::memcpy(o, "     <", 6);
        o = EscapeTo(o + 6, name);
        *o++ = '>';
        o = EscapeTo(o, value);
        *o++ = '<';
        *o++ = '/';
        o = EscapeTo(o, name);
        std::memcpy(o, ">\r\n", 3);
        used_ = static_cast<std::size_t>(o + 3 - buf_.get());
        return true;
    }
    bool NumberedFieldLine(std::size_t number, std::string_view value) {
        char digits[24];
        const std::size_t n = Digits(number, digits);
        const std::size_t worst = 32 + 2 * n + 6 * value.size() + kSlack;
        if (worst > kSize || failed_) {
            return Raw("     <td", 8) && Raw(digits, n) && Raw(">", 1) && Escaped(value) &&
                   Raw("</td", 4) && Raw(digits, n) && Raw(">\r\n", 3);
        }
        if (kSize - used_ < worst && !Flush()) return false;
        char* o = buf_.get() + used_;
        std::memcpy(o, "     <td", 8);
        std::memcpy(o + 8, digits, n);
        o += 8 + n;
        *o++ = '>';
        o = EscapeTo(o, value);
        std::memcpy(o, "</td", 4);
        std::memcpy(o + 4, digits, n);
        o += 4 + n;
        std::memcpy(o, ">\r\n", 3);
        used_ = static_cast<std::size_t>(o + 3 - buf_.get());
        return true;
    }

    // A number in decimal digits.
    bool Number(std::size_t n) {
        char digits[24];
        char* d = digits + sizeof digits;
        do {
            *--d = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        return Raw(d, static_cast<std::size_t>(digits + sizeof digits - d));
    }
    bool EndLine() { return Raw("\r\n", 2); }
    bool Line(std::string_view utf8) { return Text(utf8) && EndLine(); }

    bool Flush() {
        if (failed_) return false;
        if (used_ == 0) return true;
        if (!sink_.Write(buf_.get(), used_)) return Fail(WriteStatus::SinkFailed);
        used_ = 0;
        return true;
    }
    WriteStatus status() const { return status_; }

  private:
    static constexpr std::size_t kSize = 256 * 1024;
    static constexpr std::size_t kSlack = 16;  // EscapeTo may store this far ahead

    // Writes `n` in decimal digits at the start of `out`; returns their number.
    static std::size_t Digits(std::size_t n, char* out) {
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

    // Bytes as they are; a long run goes to the sink in buffer-sized pieces.
    bool Raw(const char* data, std::size_t n) {
        if (failed_) return false;
        while (n > 0) {
            if (used_ == kSize && !Flush()) return false;
            const std::size_t take = std::min(n, kSize - used_);
            std::memcpy(buf_.get() + used_, data, take);
            used_ += take;
            data += take;
            n -= take;
        }
        return true;
    }

    bool Fail(WriteStatus s) {
        failed_ = true;
        status_ = s;
        return false;
    }

    bool Encode(std::string_view utf8) {
        if (failed_) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const unsigned char* const end = p + utf8.size();
        while (p < end) {
            if (used_ + 2 > kSize && !Flush()) return false;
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

    ByteSink& sink_;
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;
    bool failed_ = false;
    WriteStatus status_ = WriteStatus::Ok;
    const cp932::Tables& tables_;
};

// One field line of the numbered form: <tdN>value</tdN>.
bool NumberedField(DocumentWriter& w, std::size_t number, std::string_view value) {
    return w.NumberedFieldLine(number, value);
}

// One field line of the named form: <name>value</name>.
bool NamedField(DocumentWriter& w, std::string_view name, std::string_view value) {
    return w.NamedFieldLine(name, value);
}

bool OpenLine(DocumentWriter& w, const ConvertJob& job) {
    return w.Text("<") && w.Text(job.linetag) && w.Text(">") && w.EndLine();
}

bool CloseLine(DocumentWriter& w, const ConvertJob& job) {
    return w.Text("</") && w.Text(job.linetag) && w.Text(">") && w.EndLine() && w.EndLine();
}

// Every field of line 0, empty ones included, in the numbered form.
bool FirstLineFields(DocumentWriter& w, std::string_view line0) {
    FieldCursor head(line0);
    std::string_view field;
    for (std::size_t j = 0; head.Next(field); ++j) {
        if (!NumberedField(w, j + 1, field)) return false;
    }
    return true;
}

// The field lines of line i: field k of the line with field k of line 0 as its
// name; empty values and fields beyond line 0's last are left out.
bool RowFields(DocumentWriter& w, const ConvertJob& job, std::string_view line0,
               std::string_view line) {
    FieldCursor head(line0);
    FieldCursor row(line);
    std::string_view name;
    std::string_view value;
    for (std::size_t k = 0; row.Next(value); ++k) {
        if (!head.Next(name)) break;  // this field and all after it lack a name
        if (value.empty()) continue;  // escaping keeps a value empty or non-empty
        const bool ok = job.header ? NamedField(w, name, value) : NumberedField(w, k + 1, value);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string EscapeItem(std::string_view value) {
    std::size_t size = value.size();
    for (const char c : value) {
        size += kEscape.length[static_cast<unsigned char>(c)] -
                (kEscape.entity[static_cast<unsigned char>(c)] != nullptr ? 1u : 0u);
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
    const std::string_view line0 = lines > 0 ? std::string_view(store.csvline[0]) : "";

    bool ok = w.Line(kXmlDeclaration);
    if (ok && job.xslt && !job.xslpass.empty()) {
        ok = w.Text(R"(<?xml-stylesheet type="text/xsl" href=")") && w.Text(job.xslpass) &&
             w.Text(R"(" ?>)") && w.EndLine();
    }
    ok = ok && w.EndLine() && w.Text("<") && w.Text(job.roottag) && w.Text(">") && w.EndLine() &&
         w.EndLine();

    if (ok && lines == 1 && !job.header) {
        // A lone line 0 is data: it forms a row block of its own.
        ok = OpenLine(w, job) && FirstLineFields(w, line0) && CloseLine(w, job);
    }
    for (std::size_t i = 1; ok && i < lines; ++i) {
        ok = OpenLine(w, job);
        if (ok && i == 1 && !job.header) {
            ok = FirstLineFields(w, line0) && CloseLine(w, job) && OpenLine(w, job);
        }
        ok = ok && RowFields(w, job, line0, store.csvline[i]) && CloseLine(w, job);
    }
    ok = ok && w.Text("</") && w.Text(job.roottag) && w.Text(">") && w.EndLine() && w.Flush();
    return ok ? WriteStatus::Ok : w.status();
}

}  // namespace tavren
