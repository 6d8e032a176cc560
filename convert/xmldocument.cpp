#include "convert/xmldocument.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "convert/cp932.h"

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

// Encodes UTF-8 into code page 932 into a buffer that goes to the sink when it
// fills up.
class DocumentWriter {
  public:
    explicit DocumentWriter(ByteSink& sink)
        : sink_(sink), buf_(std::make_unique<char[]>(kSize)), tables_(cp932::GetTables()) {}

    // Text as it stands (names of the job, fixed texts).
    bool Text(std::string_view utf8) { return Put(utf8, false); }
    // A value or a name from line 0, escaped on the way.
    bool Escaped(std::string_view utf8) { return Put(utf8, true); }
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
        if (used_ == 0 || failed_) return !failed_;
        if (!sink_.Write(buf_.get(), used_)) {
            failed_ = true;
            status_ = WriteStatus::SinkFailed;
            return false;
        }
        used_ = 0;
        return true;
    }
    WriteStatus status() const { return status_; }

  private:
    static constexpr std::size_t kSize = 256 * 1024;
    static constexpr std::size_t kSlack = 16;  // room for one character's bytes

    bool Raw(const char* data, std::size_t n) {
        if (kSize - used_ < n && !Flush()) return false;
        if (n > kSize) return sink_.Write(data, n) || Fail(WriteStatus::SinkFailed);
        std::memcpy(buf_.get() + used_, data, n);
        used_ += n;
        return true;
    }

    bool Fail(WriteStatus s) {
        failed_ = true;
        status_ = s;
        return false;
    }

    bool Put(std::string_view utf8, bool escape) {
        if (failed_) return false;
        if (!tables_.available) return Fail(WriteStatus::Unencodable);
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const unsigned char* const end = p + utf8.size();
        const bool fast = tables_.ascii_identity;
        char* o = buf_.get() + used_;
        char* limit = buf_.get() + kSize - kSlack;
        while (p < end) {
            if (o >= limit) {
                used_ = static_cast<std::size_t>(o - buf_.get());
                if (!Flush()) return false;
                o = buf_.get();
            }
            const unsigned char b = *p;
            if (b < 0x80 && fast) {
                if (escape && kEscape.entity[b] != nullptr) {
                    std::memcpy(o, kEscape.entity[b], kEscape.length[b]);
                    o += kEscape.length[b];
                } else {
                    *o++ = static_cast<char>(b);
                }
                ++p;
                continue;
            }
            std::uint32_t cp = 0;
            const std::size_t n = cp932::ReadUtf8(p, end, cp);
            if (n == 0 || cp > 0xFFFF || tables_.code[cp] == cp932::kNoCode) {
                used_ = static_cast<std::size_t>(o - buf_.get());
                return Fail(WriteStatus::Unencodable);
            }
            if (escape && cp < 0x80 && kEscape.entity[cp] != nullptr) {
                std::memcpy(o, kEscape.entity[cp], kEscape.length[cp]);
                o += kEscape.length[cp];
            } else {
                const std::uint16_t c = tables_.code[cp];
                if (c >= 0x100) *o++ = static_cast<char>(c >> 8);
                *o++ = static_cast<char>(c & 0xFF);
            }
            p += n;
        }
        used_ = static_cast<std::size_t>(o - buf_.get());
        return true;
    }

    ByteSink& sink_;
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;
    bool failed_ = false;
    WriteStatus status_ = WriteStatus::Ok;
    const cp932::Tables& tables_;
};

constexpr std::string_view kIndent = "     ";

// One field line of the numbered form: <tdN>value</tdN>.
bool NumberedField(DocumentWriter& w, std::size_t number, std::string_view value) {
    return w.Text(kIndent) && w.Text("<td") && w.Number(number) && w.Text(">") &&
           w.Escaped(value) && w.Text("</td") && w.Number(number) && w.Text(">") && w.EndLine();
}

// One field line of the named form: <name>value</name>.
bool NamedField(DocumentWriter& w, std::string_view name, std::string_view value) {
    return w.Text(kIndent) && w.Text("<") && w.Escaped(name) && w.Text(">") && w.Escaped(value) &&
           w.Text("</") && w.Escaped(name) && w.Text(">") && w.EndLine();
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
