#include "convert/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tavren::cp932 {
namespace {

// One conversion through iconv of a whole short input; the number of output
// bytes, or -1 when iconv rejects or cannot finish the input.
std::ptrdiff_t IconvOnce(iconv_t cd, const char* in, std::size_t in_len, char* out,
                         std::size_t out_cap, int& err) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    char* op = out;
    std::size_t il = in_len;
    std::size_t ol = out_cap;
    err = 0;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
        err = errno;
        return -1;
    }
    if (il != 0) {
        err = EINVAL;
        return -1;
    }
    // Flush any shift state (CP932 has none, but the call is cheap and correct).
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) {
        err = errno;
        return -1;
    }
    return op - out;
}

std::uint32_t Utf32le(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The one character that iconv decodes `in` into, or kNoChar.
std::uint32_t DecodeThroughIconv(iconv_t cd, const char* in, std::size_t len, int& err) {
    unsigned char out[16];
    const std::ptrdiff_t n = IconvOnce(cd, in, len, reinterpret_cast<char*>(out), sizeof out, err);
    if (n != 4) {
        return kNoChar;
    }
    const std::uint32_t cp = Utf32le(out);
    return cp <= 0xFFFF ? cp : kNoChar;
}

std::unique_ptr<Tables> Build() {
    auto t = std::make_unique<Tables>();
    for (auto& c : t->code) c = kNoCode;
    for (auto& s : t->single) s = kNoChar;
    for (auto& row : t->pair)
        for (auto& p : row) p = kNoChar;

    iconv_t dec = iconv_open("UTF-32LE", "CP932");
    iconv_t enc = iconv_open("CP932", "UTF-32LE");
    if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) {
        if (dec != reinterpret_cast<iconv_t>(-1)) iconv_close(dec);
        if (enc != reinterpret_cast<iconv_t>(-1)) iconv_close(enc);
        return t;
    }
    t->available = true;

    int err = 0;
    for (int b = 0; b < 256; ++b) {
        const char in[1] = {static_cast<char>(b)};
        const std::uint32_t cp = DecodeThroughIconv(dec, in, 1, err);
        if (cp != kNoChar) {
            t->kind[b] = ByteKind::Single;
            t->single[b] = cp;
        } else if (err == EINVAL) {
            t->kind[b] = ByteKind::Lead;
        } else {
            t->kind[b] = ByteKind::Invalid;
        }
    }
    for (int lead = 0; lead < 256; ++lead) {
        if (t->kind[lead] != ByteKind::Lead) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            t->pair[lead][trail] = DecodeThroughIconv(dec, in, 2, err);
        }
    }
    for (std::uint32_t cp = 0; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const unsigned char in[4] = {static_cast<unsigned char>(cp & 0xFF),
                                     static_cast<unsigned char>(cp >> 8), 0, 0};
        unsigned char out[8];
        const std::ptrdiff_t n = IconvOnce(enc, reinterpret_cast<const char*>(in), 4,
                                           reinterpret_cast<char*>(out), sizeof out, err);
        if (n == 1) {
            t->code[cp] = out[0];
        } else if (n == 2 && out[0] >= 0x80) {
            t->code[cp] = static_cast<std::uint16_t>((out[0] << 8) | out[1]);
        }
    }
    iconv_close(dec);
    iconv_close(enc);

    bool identity = true;
    for (std::uint32_t b = 0; b < 0x80; ++b) {
        if (t->kind[b] != ByteKind::Single || t->single[b] != b || t->code[b] != b) {
            identity = false;
        }
    }
    t->ascii_identity = identity;
    return t;
}

}  // namespace

const Tables& GetTables() {
    static const std::unique_ptr<Tables> tables = Build();
    return *tables;
}

bool Decoder::Feed(std::string_view data, std::string& out) {
    if (data.empty()) return true;
    const Tables& t = GetTables();
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const unsigned char* const end = p + data.size();

    // No code is longer in UTF-8 than three bytes for each of its bytes.
    const std::size_t old = out.size();
    out.resize(old + 3 * data.size() + 3);
    char* o = out.data() + old;
    bool ok = true;

    if (pending_ >= 0) {
        const std::uint32_t cp = t.pair[pending_][*p];
        if (cp == kNoChar) {
            ok = false;
            p = end;
        } else {
            o += WriteUtf8(cp, o);
            ++p;
            pending_ = -1;
        }
    }
    const bool fast = t.ascii_identity;
    while (p < end) {
        if (fast) {
            // Runs of ASCII, eight bytes at a time.
            while (end - p >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p, 8);
                if ((w & 0x8080808080808080ULL) != 0) break;
                std::memcpy(o, p, 8);
                o += 8;
                p += 8;
            }
            if (p == end) break;
            if (*p < 0x80) {
                *o++ = static_cast<char>(*p++);
                continue;
            }
        }
        const unsigned char b = *p;
        switch (t.kind[b]) {
            case ByteKind::Single:
                o += WriteUtf8(t.single[b], o);
                ++p;
                break;
            case ByteKind::Lead:
                if (end - p < 2) {
                    pending_ = b;
                    ++p;
                    break;
                }
                {
                    const std::uint32_t cp = t.pair[b][p[1]];
                    if (cp == kNoChar) {
                        ok = false;
                        p = end;
                        break;
                    }
                    o += WriteUtf8(cp, o);
                    p += 2;
                }
                break;
            case ByteKind::Invalid:
                ok = false;
                p = end;
                break;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return ok;
}

bool Decode(std::string_view bytes, std::string& out) {
    Decoder d;
    return d.Feed(bytes, out) && d.Finished();
}

namespace {

template <typename Put>
bool EncodeWith(std::string_view utf8, Put put) {
    const Tables& t = GetTables();
    if (!t.available) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    while (p < end) {
        std::uint32_t cp = 0;
        const std::size_t n = ReadUtf8(p, end, cp);
        if (n == 0 || cp > 0xFFFF) return false;
        const std::uint16_t c = t.code[cp];
        if (c == kNoCode) return false;
        put(c);
        p += n;
    }
    return true;
}

}  // namespace

bool Encode(std::string_view utf8, std::string& out) {
    return EncodeWith(utf8, [&out](std::uint16_t c) {
        if (c >= 0x100) out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    });
}

bool CanEncode(std::string_view utf8) {
    return EncodeWith(utf8, [](std::uint16_t) {});
}

}  // namespace tavren::cp932
