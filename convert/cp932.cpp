// SPDX-License-Identifier: MIT
#include "convert/cp932.h"

#include <iconv.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <atomic>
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
    // Puts the descriptor back in its initial state, so a rejected input from an earlier call
    // cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a non-const input pointer although it only reads the bytes, hence the cast.
    char* ip = const_cast<char*>(in);
    char* op = out;
    std::size_t il = in_len;
    std::size_t ol = out_cap;
    err = 0;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
        // errno is copied at once because a later library call may overwrite it; Build tells lead
        // bytes from invalid ones by this value.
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
    // iconv moves `op` past what it wrote, so the distance from `out` is the byte count, flush
    // included.
    return op - out;
}

std::uint32_t Utf32le(const unsigned char* p) {
    // Assembled byte by byte, so the result does not depend on the host's byte order; widening
    // before the shift keeps a top byte of 0x80 or more out of a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The one character that iconv decodes `in` into, or kNoChar.
std::uint32_t DecodeThroughIconv(iconv_t cd, const char* in, std::size_t len, int& err) {
    unsigned char out[16];
    const std::ptrdiff_t n = IconvOnce(cd, in, len, reinterpret_cast<char*>(out), sizeof out, err);
    // One character in UTF-32LE is exactly four bytes. The 16-byte buffer leaves room for more, so
    // a code that decodes to two characters shows up as 8 and is refused rather than cut short.
    if (n != 4) {
        return kNoChar;
    }
    const std::uint32_t cp = Utf32le(out);
    // Characters beyond the BMP are refused because `code` has 0x10000 entries and WriteUtf8
    // writes at most three bytes.
    return cp <= 0xFFFF ? cp : kNoChar;
}

// Fills the tables in dependent stages: decoding gives `kind`, `single` and `pair`, encoding gives
// `code`, the canonical codes combine both, and the flags at the end summarise what the fast paths
// may assume. Reordering the stages would make later ones read unfilled entries.
std::unique_ptr<Tables> Build() {
    auto t = std::make_unique<Tables>();
    // Zero is the valid code of U+0000, so absence needs its own marker in each entry before iconv
    // is asked.
    for (auto& c : t->code) c = kNoCode;
    for (auto& s : t->single) s = kNoChar;
    for (auto& row : t->pair)
        for (auto& p : row) p = kNoChar;

    // The target encoding comes first in iconv_open. Naming the byte order keeps a byte order mark
    // out of the output, which the four-byte test in DecodeThroughIconv relies on.
    iconv_t dec = iconv_open("UTF-32LE", "CP932");
    iconv_t enc = iconv_open("CP932", "UTF-32LE");
    if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) {
        if (dec != reinterpret_cast<iconv_t>(-1)) iconv_close(dec);
        if (enc != reinterpret_cast<iconv_t>(-1)) iconv_close(enc);
        // With no converter `available` stays false, so encoding fails, and each `kind` keeps its
        // zero value, Invalid, so decoding rejects the first byte.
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
            // iconv reports EINVAL for input that ends inside a character, which is how a lead
            // byte fed alone shows itself; an outright bad byte gives another error.
            t->kind[b] = ByteKind::Lead;
        } else {
            t->kind[b] = ByteKind::Invalid;
        }
    }
    for (int lead = 0; lead < 256; ++lead) {
        if (t->kind[lead] != ByteKind::Lead) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            // Pairs that iconv refuses are stored as kNoChar; `err` no longer matters here, since
            // the lead is already known.
            t->pair[lead][trail] = DecodeThroughIconv(dec, in, 2, err);
        }
    }
    for (std::uint32_t cp = 0; cp < 0x10000; ++cp) {
        // Surrogates are not characters, so their entries keep kNoCode.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        // The code point as UTF-32LE: U+3042 becomes 42 30 00 00.
        const unsigned char in[4] = {static_cast<unsigned char>(cp & 0xFF),
                                     static_cast<unsigned char>(cp >> 8), 0, 0};
        unsigned char out[8];
        const std::ptrdiff_t n = IconvOnce(enc, reinterpret_cast<const char*>(in), 4,
                                           reinterpret_cast<char*>(out), sizeof out, err);
        // A two-byte code is taken only with a first byte from 0x80 up, so stored values are below
        // 0x100 or at least 0x8000 and their size alone tells their length. For U+3042, bytes 82
        // A0 give 0x82A0. Other results leave kNoCode.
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
        // All three must hold: the byte is a character alone, decodes to itself and is encoded
        // back to itself. Feed copies such bytes and CheckSpan skips them on the strength of this
        // flag.
        if (t->kind[b] != ByteKind::Single || t->single[b] != b || t->code[b] != b) {
            identity = false;
        }
    }
    t->ascii_identity = identity;

    for (int b = 0; b < 256; ++b) {
        t->single_code[b] = kNoCode;
        for (auto& c : t->pair_code[b]) c = kNoCode;
        if (t->kind[b] == ByteKind::Single) {
            const std::uint16_t c = t->code[t->single[b]];
            // A two-byte code, or kNoCode, fails the test below 0x100, and the byte then stands
            // for itself. This keeps the replacement one byte long, as rewriting in place
            // requires.
            t->single_code[b] = c < 0x100 ? c : static_cast<std::uint16_t>(b);
        }
        if (t->kind[b] != ByteKind::Lead) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const std::uint32_t cp = t->pair[b][trail];
            if (cp == kNoChar) continue;
            const std::uint16_t c = t->code[cp];
            // A duplicate is mapped to the code iconv writes: if 0x879A decodes to U+2235 and that
            // encodes as 0x81E6, the entry for 87 9A holds 0x81E6. Without a two-byte answer the
            // original pair is kept, so the length stays two.
            t->pair_code[b][trail] =
                (c != kNoCode && c >= 0x100) ? c : static_cast<std::uint16_t>(b << 8 | trail);
        }
    }

    // Starting from `identity` makes `usual_classes` imply `ascii_identity`, so the block check
    // may pass pure ASCII without a lookup.
    bool usual = identity;
    for (int b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const bool invalid = b == 0x80 || b == 0xA0 || b >= 0xFD;
        const ByteKind expected = lead      ? ByteKind::Lead
                                  : invalid ? ByteKind::Invalid
                                            : ByteKind::Single;
        // Single bytes must also be their own canonical code, because the block check examines
        // only the pairs and leaves single bytes as they are.
        if (t->kind[b] != expected || (expected == ByteKind::Single && t->single_code[b] != b)) {
            usual = false;
        }
        for (int trail = 0; trail < 256; ++trail) {
            const auto code = static_cast<unsigned>(b << 8 | trail);
            // The test for Lead matters for FF FF, whose code 0xFFFF equals kNoCode and would
            // otherwise look like an unchanged pair.
            const bool as_is = t->kind[b] == ByteKind::Lead && t->pair_code[b][trail] == code;
            if (!as_is && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) {
                // The low six bits map leads 0x81 to 0x9F onto bits 1 to 31 and 0xE0 to 0xFC onto
                // 32 to 60, so no two share a bit.
                t->pair_changes[trail] |= std::uint64_t{1} << (b & 63);
            }
        }
    }
    t->usual_classes = usual;

    auto as_is = [&t](int lead, int trail) {
        return t->kind[lead] == ByteKind::Lead &&
               t->pair_code[lead][trail] == static_cast<unsigned>(lead << 8 | trail);
    };
    auto range_as_is = [&](int lead, int lo, int hi) {
        for (int trail = lo; trail <= hi; ++trail) {
            // 0x7F is skipped since the vector test leaves that trail out of its sure pairs too,
            // and it then goes through `pair_changes`.
            if (trail != 0x7F && !as_is(lead, trail)) return false;
        }
        return true;
    };
    bool common = usual;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // These rows and the ranges below must match the constants in CheckBlocksAvx2. A range
        // widened there but not here would let pairs through that nobody has verified.
        const bool full = (lead >= 0x89 && lead <= 0x97) || (lead >= 0x99 && lead <= 0x9F) ||
                          (lead >= 0xE0 && lead <= 0xE9) || (lead >= 0xF0 && lead <= 0xF9);
        if (full && !range_as_is(lead, 0x40, 0xFC)) common = false;
    }
    common = common && range_as_is(0x81, 0x40, 0xAC) && range_as_is(0x82, 0x9F, 0xF1) &&
             range_as_is(0x83, 0x40, 0x96);
    t->common_rows_as_is = common;
    return t;
}

}  // namespace

namespace {
bool DetectWideVectors() {
#if defined(__x86_64__) || defined(__i386__)
    // Needed before the feature query if this runs ahead of static constructors; repeating it does
    // no harm.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
// -1 until first asked, then whether the wide paths are used.
std::atomic<int> g_wide_vectors{-1};
}  // namespace

bool WideVectors() {
    // Threads that both see -1 detect the same processor and store the same answer, and no other
    // data hangs on the value, so relaxed order is enough.
    int wide = g_wide_vectors.load(std::memory_order_relaxed);
    if (wide < 0) {
        wide = DetectWideVectors() ? 1 : 0;
        g_wide_vectors.store(wide, std::memory_order_relaxed);
    }
    return wide == 1;
}

void UseWideVectors(bool on) {
    // Asking for the wide paths on a processor without AVX2 leaves them off, so the setting cannot
    // lead to an illegal instruction.
    g_wide_vectors.store(on && DetectWideVectors() ? 1 : 0, std::memory_order_relaxed);
}

const Tables& GetTables() {
    // The language runs this initialisation once even with concurrent first callers, who wait for
    // it; afterwards the tables are only read.
    static const std::unique_ptr<Tables> tables = Build();
    return *tables;
}

bool Decoder::Feed(std::string_view data, std::string& out) {
    // The code for a pending lead reads the first byte without a length test, so empty input must
    // leave here, keeping the pending lead.
    if (data.empty()) return true;
    const Tables& t = GetTables();
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const unsigned char* const end = p + data.size();

    // No code is longer in UTF-8 than three bytes for each of its bytes.
    const std::size_t old = out.size();
    // Sized for the worst case up front, so the loop writes without bounds checks: a single byte
    // can need three, as a half-width katakana does. `data` must not point into `out`, since
    // growing may move the buffer.
    out.resize(old + 3 * data.size() + 3);
    char* o = out.data() + old;
    bool ok = true;

    // Completes a character split between calls. After 82 at the end of one piece, A0 at the start
    // of the next looks up pair[0x82][0xA0]. On a bad trail `pending_` stays set, so Finished
    // remains false until Reset.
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
                // The mask picks the top bit of each byte, so one non-ASCII byte anywhere in the
                // eight ends the run; byte order makes no difference.
                if ((w & 0x8080808080808080ULL) != 0) break;
                std::memcpy(o, p, 8);
                o += 8;
                p += 8;
            }
            // The run may end exactly at the end of the data, where reading `*p` would go too far.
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
                    // The lead is kept for the next call and nothing is written, so Feed still
                    // returns true; only Finished reveals the open character.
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
    // Cuts the oversized buffer back to what was written, also after an error, so the characters
    // before the bad code remain.
    out.resize(static_cast<std::size_t>(o - out.data()));
    return ok;
}

namespace {

enum class SpanEnd { Done, Pending, Invalid };

// Checks the characters that begin in [p, stop), rewriting codes into their
// canonical form in place; a lead byte just before `stop` takes its trail from
// beyond it when the data reach that far (`end`). Leaves `p` where it stopped:
// at or one past `stop`, at a lead byte whose trail is missing, or at the first
// byte of an invalid code.
SpanEnd CheckSpan(const Tables& t, unsigned char*& p, const unsigned char* stop,
                  const unsigned char* end) {
    while (p < stop) {
        const unsigned char b = *p;
        if (b < 0x80 && t.ascii_identity) {
            ++p;
            continue;
        }
        switch (t.kind[b]) {
            case ByteKind::Single:
                *p = static_cast<unsigned char>(t.single_code[b]);
                ++p;
                break;
            case ByteKind::Lead: {
                // Measured against `end` rather than `stop`: a pair may straddle the block limit,
                // which is why `p` can finish one past `stop`.
                if (end - p < 2) return SpanEnd::Pending;
                const std::uint16_t c = t.pair_code[b][p[1]];
                // Returns before writing, so the bad code stays untouched, while the characters
                // before it are already rewritten.
                if (c == kNoCode) return SpanEnd::Invalid;
                p[0] = static_cast<unsigned char>(c >> 8);
                p[1] = static_cast<unsigned char>(c & 0xFF);
                p += 2;
                break;
            }
            case ByteKind::Invalid:
                return SpanEnd::Invalid;
        }
    }
    return SpanEnd::Done;
}

#if defined(__SSE2__)
// Bit masks over sixty-four bytes: bytes from 0x80 up, lead bytes, and bytes
// that no character may begin with.
struct Classes {
    std::uint64_t high = 0;
    std::uint64_t lead = 0;
    std::uint64_t invalid = 0;
    // Bytes that, if they are a lead byte, surely form a character already in
    // its canonical code with the byte after them (common rows and trails).
    std::uint64_t sure = 0;
};

inline Classes ClassifySse2(const unsigned char* p) {
    Classes c;
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // Bytes from 0x80 up become 0x00 to 0x7F, so that signed compares order them.
        const __m128i s = _mm_xor_si128(v, flip);
        // With the top bit flipped, 0x81 to 0x9F become 0x01 to 0x1F. ASCII becomes negative, 0x41
        // turning into -63, and fails each of these compares.
        const __m128i lead1 = _mm_and_si128(_mm_cmpgt_epi8(s, _mm_set1_epi8(0x00)),
                                            _mm_cmplt_epi8(s, _mm_set1_epi8(0x20)));
        const __m128i lead2 = _mm_and_si128(_mm_cmpgt_epi8(s, _mm_set1_epi8(0x5F)),
                                            _mm_cmplt_epi8(s, _mm_set1_epi8(0x7D)));
        // Flipped, 0x80 is 0x00, 0xA0 is 0x20, and 0xFD to 0xFF are 0x7D to 0x7F.
        const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(s, _mm_set1_epi8(0x00)),
                                                      _mm_cmpeq_epi8(s, _mm_set1_epi8(0x20))),
                                         _mm_cmpgt_epi8(s, _mm_set1_epi8(0x7C)));
        const auto shift = static_cast<unsigned>(16 * i);
        auto bits = [](__m128i m) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
        };
        // Takes the top bits of the unflipped bytes, so bit n of each mask belongs to p[n]. `sure`
        // stays zero on this path, and every lead is looked up.
        c.high |= bits(v) << shift;
        c.lead |= bits(_mm_or_si128(lead1, lead2)) << shift;
        c.invalid |= bits(bad) << shift;
    }
    return c;
}

// Sixty-four bytes at `p` that begin at a character boundary, classified:
// true when every character in them is valid and already canonical.
// `lead_at_end` tells whether the last byte is a lead byte (its trail is p[64],
// which must be readable).
inline bool BlockAsIs(const Tables& t, const unsigned char* p, const Classes& c,
                      bool& lead_at_end) {
    lead_at_end = false;
    // Pure ASCII is canonical, since the block paths run only with `usual_classes`.
    if (c.high == 0) return true;
    // In a run of lead-capable bytes that follows a character's end, the first
    // is a lead, the second its trail, and so on: the leads are the bits at an
    // even distance from the start of their run.
    constexpr std::uint64_t kEven = 0x5555555555555555ULL;
    const std::uint64_t starts = c.lead & ~(c.lead << 1);
    // Adding the start bit of a run makes a carry ripple through it and clear its bits, so this
    // keeps just the runs starting at an even position. The carry stops in the gap after the run,
    // leaving odd runs alone.
    const std::uint64_t even_runs = c.lead & ~(c.lead + (starts & kEven));
    // Bytes 41 83 83 83 41 set lead bits 1, 2 and 3. The run starts at an odd position, so the
    // leads are bits 1 and 3, giving the pairs 83 83 and 83 41.
    const std::uint64_t leads = (even_runs & kEven) | (c.lead & ~even_runs & ~kEven);
    const std::uint64_t trails = leads << 1;
    // 0x80 and 0xA0 cannot begin a character but may be trails, as in 82 A0, so only those outside
    // a trail position count.
    if ((c.invalid & ~trails) != 0) return false;
    std::uint64_t changes = 0;
    for (std::uint64_t m = leads & ~c.sure; m != 0; m &= m - 1) {
        const auto i = static_cast<unsigned>(__builtin_ctzll(m));
        // Shifting brings the bit of this lead down to bit 0, the only one tested at the end; for
        // 0x82 the shift is 2. With i = 63 the trail read is p[64].
        changes |= t.pair_changes[p[i + 1]] >> (p[i] & 63);
    }
    lead_at_end = (leads >> 63) != 0;
    // A set bit means either a pair to rewrite or no character at all; CheckSpan then tells the
    // two apart.
    return (changes & 1) == 0;
}

// Checks whole blocks of sixty-four bytes from `p` while more than that is
// left before `stop`; the rest is left to CheckSpan.
inline SpanEnd CheckBlocksSse2(const Tables& t, unsigned char*& p, const unsigned char* stop) {
    // Strictly more than 64, because a lead in the last place makes the check read p[64].
    while (stop - p > 64) {
        bool lead_at_end = false;
        if (BlockAsIs(t, p, ClassifySse2(p), lead_at_end)) {
            // Skipping the straddling trail as well keeps `p` at a character boundary, which the
            // pairing of leads in the next block depends on.
            p += lead_at_end ? 65 : 64;
        } else if (const SpanEnd e = CheckSpan(t, p, p + 64, stop); e != SpanEnd::Done) {
            return e;
        }
    }
    return SpanEnd::Done;
}

#if defined(__x86_64__) || defined(__i386__)
#define TAVREN_HAVE_AVX2_PATHS 1
// lo <= x <= hi for bytes flipped by 0x80 (byte b as the signed number b ^ 0x80).
__attribute__((target("avx2"))) inline __m256i InRange(__m256i x, int lo, int hi) {
    // Only a strict greater-than exists for signed bytes, so the limits are widened by one. `lo -
    // 1` and `hi + 1` must therefore fit a signed byte: `hi` may be 126 at most.
    return _mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8(static_cast<char>(lo - 1))),
                            _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(hi + 1)), x));
}

// Only functions with this attribute are compiled for AVX2, so the rest of the program runs
// without it. Call this only when WideVectors is true.
__attribute__((target("avx2"))) SpanEnd CheckBlocksAvx2(const Tables& t, unsigned char*& p,
                                                        const unsigned char* stop) {
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    while (stop - p > 64) {
        Classes c;
        for (int i = 0; i < 2; ++i) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
            const __m256i s = _mm256_xor_si256(v, flip);
            const __m256i lead1 = _mm256_and_si256(_mm256_cmpgt_epi8(s, _mm256_set1_epi8(0x00)),
                                                   _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), s));
            const __m256i lead2 = _mm256_and_si256(_mm256_cmpgt_epi8(s, _mm256_set1_epi8(0x5F)),
                                                   _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7D), s));
            const __m256i bad =
                _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(s, _mm256_set1_epi8(0x00)),
                                                _mm256_cmpeq_epi8(s, _mm256_set1_epi8(0x20))),
                                _mm256_cmpgt_epi8(s, _mm256_set1_epi8(0x7C)));
            const auto shift = static_cast<unsigned>(32 * i);
            // The mask fills all 32 bits of an int; without the unsigned cast a set top bit would
            // extend into the upper half and mark bytes that were not tested.
            c.high |=
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)))
                << shift;
            c.lead |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(
                          _mm256_movemask_epi8(_mm256_or_si256(lead1, lead2))))
                      << shift;
            c.invalid |=
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(bad)))
                << shift;
            // Without the verified rows `sure` stays zero and BlockAsIs looks up each pair, which
            // is slower but gives the same answer.
            if (t.common_rows_as_is) {
                // The byte after each byte, and range tests on both.
                const __m256i n =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i + 1));
                // Loading from one byte further lines up each possible lead with its trail. In the
                // second half this reads up to p[64], which the loop condition guarantees.
                const __m256i sn = _mm256_xor_si256(n, flip);

                const __m256i not7f = _mm256_xor_si256(_mm256_cmpeq_epi8(n, _mm256_set1_epi8(0x7F)),
                                                       _mm256_set1_epi8(-1));
                // Trails 0x40 to 0x7E and 0x80 to 0xFC.
                const __m256i trail = _mm256_and_si256(InRange(sn, -64, 124), not7f);
                // Rows whose every cell is a character: 0x89-0x97, 0x99-0x9F,
                // 0xE0-0xE9, 0xF0-0xF9.
                const __m256i full = _mm256_or_si256(
                    _mm256_or_si256(InRange(s, 0x09, 0x17), InRange(s, 0x19, 0x1F)),
                    _mm256_or_si256(InRange(s, 0x60, 0x69), InRange(s, 0x70, 0x79)));
                // Row 0x81 with 0x40-0xAC, row 0x82 with 0x9F-0xF1 (hiragana),
                // row 0x83 with 0x40-0x96 (katakana).
                const __m256i row81 =
                    _mm256_and_si256(_mm256_cmpeq_epi8(s, _mm256_set1_epi8(0x01)),
                                     _mm256_and_si256(InRange(sn, -64, 0x2C), not7f));
                const __m256i row82 = _mm256_and_si256(_mm256_cmpeq_epi8(s, _mm256_set1_epi8(0x02)),
                                                       InRange(sn, 0x1F, 0x71));
                const __m256i row83 =
                    _mm256_and_si256(_mm256_cmpeq_epi8(s, _mm256_set1_epi8(0x03)),
                                     _mm256_and_si256(InRange(sn, -64, 0x16), not7f));
                const __m256i sure =
                    _mm256_or_si256(_mm256_and_si256(full, trail),
                                    _mm256_or_si256(row81, _mm256_or_si256(row82, row83)));
                // A bit may also be set where the byte is really a trail; that does no harm,
                // because BlockAsIs applies the mask to true leads only.
                c.sure |= static_cast<std::uint64_t>(
                              static_cast<std::uint32_t>(_mm256_movemask_epi8(sure)))
                          << shift;
            }
        }
        bool lead_at_end = false;
        if (BlockAsIs(t, p, c, lead_at_end)) {
            p += lead_at_end ? 65 : 64;
        } else if (const SpanEnd e = CheckSpan(t, p, p + 64, stop); e != SpanEnd::Done) {
            return e;
        }
    }
    return SpanEnd::Done;
}
#endif
#endif

}  // namespace

CheckEnd Canonicalize(char*& begin, char* end) {
    const Tables& t = GetTables();
    auto* p = reinterpret_cast<unsigned char*>(begin);
    auto* const stop = reinterpret_cast<unsigned char*>(end);
    SpanEnd result = SpanEnd::Done;
#if defined(__SSE2__)
    // The vector compares have the usual byte ranges built in. With other classes the whole text
    // goes through CheckSpan, which follows the tables alone.
    if (t.usual_classes) {
#if defined(TAVREN_HAVE_AVX2_PATHS)
        result = WideVectors() ? CheckBlocksAvx2(t, p, stop) : CheckBlocksSse2(t, p, stop);
#else
        result = CheckBlocksSse2(t, p, stop);
#endif
    }
#endif
    // Finishes the last 64 bytes or fewer. An error from the blocks skips this step, so `p` still
    // marks the bad code.
    if (result == SpanEnd::Done) result = CheckSpan(t, p, stop, stop);
    begin = reinterpret_cast<char*>(p);
    switch (result) {
        case SpanEnd::Done:
            return CheckEnd::Done;
        case SpanEnd::Pending:
            return CheckEnd::Pending;
        case SpanEnd::Invalid:
            break;
    }
    return CheckEnd::Invalid;
}

bool Decode(std::string_view bytes, std::string& out) {
    Decoder d;
    // A text ending in a lone lead byte passes Feed and is refused by Finished. Empty text
    // succeeds, and on failure `out` keeps what was decoded before.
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
        // The range test must precede the lookup, since `code` ends at 0xFFFF. `put` has already
        // received the earlier characters by then, so a failed Encode leaves their bytes in `out`.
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
        // The lead byte goes first; a one-byte code skips this and writes only its low byte.
        if (c >= 0x100) out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    });
}

bool CanEncode(std::string_view utf8) {
    // Runs the same checks as Encode and drops the codes, so the two cannot disagree and no buffer
    // is needed.
    return EncodeWith(utf8, [](std::uint16_t) {});
}

}  // namespace tavren::cp932
