// SPDX-License-Identifier: MIT
#include "convert/csv/inputencoding.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "convert/cp932/cp932.h"
#include "convert/utf8.h"

namespace tavren {

namespace {

constexpr std::uint32_t kPrivateFirst = 0xE000;
constexpr std::uint32_t kPairBase = 1880;  // codes of the user-defined area
constexpr std::uint32_t kPrivateLast = kPrivateFirst + kPairBase - 1;
constexpr std::size_t kLookPiece = 256 * 1024;

bool IsPairHalf(std::uint32_t cp) {
    return cp >= kPrivateFirst && cp <= kPrivateLast;
}

// The stored code of a character read from UTF-8: its canonical code page 932
// code when the code page holds it and gives it back unchanged, or kNoCode.
std::uint16_t StoredCode(const cp932::Tables& t, std::uint32_t cp) {
    if (cp > 0xFFFF || IsPairHalf(cp)) return cp932::kNoCode;
    const std::uint16_t c = t.code[cp];
    if (c == cp932::kNoCode) return c;
    if (c < 0x100) {
        return t.single[c] == cp && t.single_code[c] == c ? c : cp932::kNoCode;
    }
    const unsigned lead = c >> 8;
    const unsigned trail = c & 0xFFu;
    return t.pair[lead][trail] == cp && t.pair_code[lead][trail] == c ? c : cp932::kNoCode;
}

void PutCode(std::uint16_t c, std::string& out) {
    if (c >= 0x100) out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
}

// Whether `have` bytes that are not a whole UTF-8 character could begin one.
bool MayContinue(const unsigned char* seq, std::size_t have) {
    const unsigned char b = seq[0];
    const std::size_t need = b >= 0xF0 && b <= 0xF4   ? 4
                             : b >= 0xE0 && b <= 0xEF ? 3
                             : b >= 0xC2 && b <= 0xDF ? 2
                                                      : 0;
    if (need <= have) return false;
    for (std::size_t i = 1; i < have; ++i) {
        if ((seq[i] & 0xC0) != 0x80) return false;
    }
    return true;
}

// Turns UTF-8 into stored code page 932 text, piece by piece. A byte that is
// not part of a UTF-8 character becomes 0xFF, which the store's check refuses
// at its line.
class Utf8ToStored {
  public:
    void Feed(const unsigned char* p, const unsigned char* end, std::string& out) {
        const cp932::Tables& t = cp932::GetTables();
        while (p < end) {
            if (pending_size_ == 0 && *p < 0x80) {
                out.push_back(static_cast<char>(*p++));
                continue;
            }
            // A character, perhaps begun in the piece before.
            unsigned char seq[4];
            std::size_t have = pending_size_;
            std::memcpy(seq, pending_, have);
            while (have < 4 && p + (have - pending_size_) < end) {
                seq[have] = p[have - pending_size_];
                ++have;
            }
            std::uint32_t cp = 0;
            const std::size_t n = ReadUtf8(seq, seq + have, cp);
            if (n == 0) {
                if (have < 4 && p + (have - pending_size_) == end && MayContinue(seq, have)) {
                    // The rest of the character is in the next piece.
                    std::memcpy(pending_, seq, have);
                    p = end;
                    pending_size_ = have;
                    return;
                }
                out.push_back('\xFF');
                if (pending_size_ != 0) {
                    pending_size_ = 0;
                } else {
                    ++p;
                }
                continue;
            }
            p += n - pending_size_;
            pending_size_ = 0;
            const std::uint16_t c = StoredCode(t, cp);
            if (c != cp932::kNoCode) {
                PutCode(c, out);
            } else {
                PutCode(t.code[kPrivateFirst + cp / kPairBase], out);
                PutCode(t.code[kPrivateFirst + cp % kPairBase], out);
            }
        }
    }
    void End(std::string& out) {
        if (pending_size_ != 0) out.push_back('\xFF');
        pending_size_ = 0;
    }

  private:
    unsigned char pending_[4] = {};
    std::size_t pending_size_ = 0;
};

// A UTF-8 source read as stored code page 932 text, without a leading
// byte-order mark.
class Utf8StoredSource final : public ByteSource {
  public:
    Utf8StoredSource(ByteSource& raw, bool skip_mark) : raw_(raw), skip_(skip_mark ? 3 : 0) {}
    std::ptrdiff_t Read(char* buf, std::size_t size) override {
        while (ready_.size() - at_ < 1) {
            ready_.clear();
            at_ = 0;
            if (ended_) return 0;
            raw_buf_.resize(kLookPiece);
            const std::ptrdiff_t got = raw_.Read(raw_buf_.data(), raw_buf_.size());
            if (got < 0) return got;
            const auto* p = reinterpret_cast<const unsigned char*>(raw_buf_.data());
            const unsigned char* end = p + got;
            if (got == 0) {
                ended_ = true;
                to_stored_.End(ready_);
                continue;
            }
            while (skip_ > 0 && p < end) {
                ++p;
                --skip_;
            }
            to_stored_.Feed(p, end, ready_);
        }
        const std::size_t n = std::min(size, ready_.size() - at_);
        std::memcpy(buf, ready_.data() + at_, n);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

  private:
    ByteSource& raw_;
    std::size_t skip_;
    Utf8ToStored to_stored_;
    std::string raw_buf_;
    std::string ready_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

// Passes an input's bytes on and shows them to the facts, keeping a copy of
// them while the reading is not settled.
class WatchingSource final : public ByteSource {
  public:
    WatchingSource(ByteSource& raw, InputFacts& facts, InputEncoding choice)
        : raw_(raw), facts_(facts), choice_(choice) {}
    std::ptrdiff_t Read(char* buf, std::size_t size) override {
        const std::ptrdiff_t got = raw_.Read(buf, size);
        if (got > 0) {
            const auto n = static_cast<std::size_t>(got);
            if (!facts_.Settled(choice_)) {
                facts_.Feed(buf, n);
                // An input past the most that a run reads is refused: no
                // copy of it is kept for a second reading.
                if (copy_.size() + n > kMaxInputBytes) {
                    too_large_ = true;
                    std::string().swap(copy_);
                } else if (!too_large_) {
                    copy_.append(buf, n);
                }
            }
        } else if (got == 0) {
            facts_.End();
        }
        return got;
    }
    std::size_t SizeHint() const override { return raw_.SizeHint(); }
    // Reads the rest of the input into the copy, up to the most that a run
    // reads.
    bool Drain() {
        std::string piece(kLookPiece, '\0');
        while (!too_large_) {
            const std::ptrdiff_t got = Read(piece.data(), piece.size());
            if (got < 0) return false;
            if (got == 0) return true;
        }
        return true;
    }
    const std::string& copy() const { return copy_; }
    bool too_large() const { return too_large_; }

  private:
    ByteSource& raw_;
    InputFacts& facts_;
    InputEncoding choice_;
    std::string copy_;
    bool too_large_ = false;
};

Noting UtfNoting(Noting noting) {
    return noting == Noting::None ? Noting::None : Noting::Values;
}

// Reads `source` (the input from its start) as the facts tell.
ReadResult ReadAs(ByteSource& source, const InputFacts& facts, InputEncoding choice,
                  LineStore& store, Noting noting) {
    InputReading reading;
    reading.lf_lines = !facts.cr() && facts.lf();
    reading.utf8 = facts.ReadsAsUtf8(choice);
    reading.bom = reading.utf8 && facts.mark() == InputFacts::Mark::Utf8;
    reading.guessed = reading.utf8 && choice == InputEncoding::Auto;
    const LineEnds ends = reading.lf_lines ? LineEnds::Lf : LineEnds::CrOrCrLf;
    ReadResult result;
    if (reading.utf8) {
        Utf8StoredSource utf8(source, reading.bom);
        result = ReadCsvLines(utf8, store, UtfNoting(noting), ends);
    } else {
        result = ReadCsvLines(source, store, noting, ends);
    }
    store.reading = reading;
    return result;
}

ReadResult Utf16Refused(LineStore& store) {
    store.linecount = 0;
    store.reading = {};
    ReadResult result;
    result.status = ReadStatus::Utf16;
    return result;
}

// Looks over a regular file from `offset` until the reading is settled.
bool LookOver(int fd, off_t offset, InputEncoding choice, InputFacts& facts, int& error) {
    std::vector<char> piece(kLookPiece);
    while (!facts.Settled(choice)) {
        const ssize_t got = ::pread(fd, piece.data(), piece.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (got == 0) {
            facts.End();
            break;
        }
        facts.Feed(piece.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    return true;
}

ReadResult ReadWatched(ByteSource& raw, InputEncoding choice, LineStore& store, Noting noting) {
    InputFacts facts;
    WatchingSource watched(raw, facts, choice);
    // Read as code page 932 with CR line ends while that may stand.
    ReadResult result = ReadCsvLines(watched, store, noting);
    store.reading = {};
    if (result.status == ReadStatus::ReadFailed || result.status == ReadStatus::TooLarge) {
        return result;
    }
    if (!facts.Settled(choice) && !watched.Drain()) {
        result.status = ReadStatus::ReadFailed;
        result.error = errno;
        return result;
    }
    if (watched.too_large()) {
        store.linecount = 0;
        result.status = ReadStatus::TooLarge;
        return result;
    }
    if (facts.mark() == InputFacts::Mark::Utf16) return Utf16Refused(store);
    if (!facts.ReadsAsUtf8(choice) && (facts.cr() || !facts.lf())) return result;
    MemorySource again(watched.copy());
    return ReadAs(again, facts, choice, store, noting);
}

}  // namespace

void InputFacts::Feed(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    for (const unsigned char* h = p; head_size_ < 3 && h < end; ++h) head_[head_size_++] = *h;
    if (mark_ == Mark::None && head_size_ >= 2 &&
        ((head_[0] == 0xFF && head_[1] == 0xFE) || (head_[0] == 0xFE && head_[1] == 0xFF))) {
        mark_ = Mark::Utf16;
    }
    if (!head_done_ && head_size_ == 3) {
        head_done_ = true;
        if (mark_ == Mark::None && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF) {
            mark_ = Mark::Utf8;
        }
    }
    if (p == end) return;
    if (!cr_ && std::memchr(p, '\r', size) != nullptr) cr_ = true;
    if (!lf_ && std::memchr(p, '\n', size) != nullptr) lf_ = true;
    FeedUtf8(p, end);
}

void InputFacts::FeedUtf8(const unsigned char* p, const unsigned char* end) {
    while (valid_ && p < end) {
        if (pending_size_ == 0) {
            // Runs of ASCII, eight bytes at a time.
            while (end - p >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p, 8);
                if ((w & 0x8080808080808080ULL) != 0) break;
                p += 8;
            }
            if (p == end) return;
            if (*p < 0x80) {
                ++p;
                continue;
            }
        }
        unsigned char seq[4];
        std::size_t have = pending_size_;
        std::memcpy(seq, pending_, have);
        const std::size_t from_pending = have;
        while (have < 4 && p + (have - from_pending) < end) {
            seq[have] = p[have - from_pending];
            ++have;
        }
        std::uint32_t cp = 0;
        const std::size_t n = ReadUtf8(seq, seq + have, cp);
        if (n == 0) {
            if (have < 4 && p + (have - from_pending) == end && MayContinue(seq, have)) {
                // Perhaps finished by the next piece; End tells otherwise.
                std::memcpy(pending_, seq, have);
                pending_size_ = have;
                return;
            }
            valid_ = false;
            return;
        }
        if (cp >= 0x80) beyond_ascii_ = true;
        p += n - from_pending;
        pending_size_ = 0;
    }
}

void InputFacts::End() {
    head_done_ = true;
    if (pending_size_ != 0) valid_ = false;
    pending_size_ = 0;
}

bool InputFacts::Settled(InputEncoding choice) const {
    if (mark_ == Mark::Utf16) return true;
    if (!head_done_) return false;
    if (!cr_) return false;
    return choice != InputEncoding::Auto || mark_ == Mark::Utf8 || !valid_;
}

bool InputFacts::ReadsAsUtf8(InputEncoding choice) const {
    switch (choice) {
        case InputEncoding::Cp932:
            return false;
        case InputEncoding::Utf8:
            return true;
        case InputEncoding::Auto:
            break;
    }
    return mark_ == Mark::Utf8 || (valid_ && beyond_ascii_);
}

ReadResult ReadInput(int fd, InputEncoding choice, LineStore& store, Noting noting) {
    struct stat st {};
    FdSource source(fd);
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t offset = ::lseek(fd, 0, SEEK_CUR);
        if (offset >= 0) {
            InputFacts facts;
            int error = 0;
            if (!LookOver(fd, offset, choice, facts, error)) {
                ReadResult failed;
                failed.status = ReadStatus::ReadFailed;
                failed.error = error;
                return failed;
            }
            if (facts.mark() == InputFacts::Mark::Utf16) return Utf16Refused(store);
            return ReadAs(source, facts, choice, store, noting);
        }
    }
    return ReadWatched(source, choice, store, noting);
}

ReadResult ReadInputBytes(std::string_view bytes, InputEncoding choice, LineStore& store,
                          Noting noting) {
    MemorySource source(bytes);
    return ReadWatched(source, choice, store, noting);
}

bool ReadsAsCodePage932WithCr(int fd, InputEncoding choice) {
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    if (offset < 0) return false;
    InputFacts facts;
    int error = 0;
    if (!LookOver(fd, offset, choice, facts, error)) return false;
    return facts.mark() != InputFacts::Mark::Utf16 && !facts.ReadsAsUtf8(choice) &&
           (facts.cr() || !facts.lf());
}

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
            each(static_cast<std::uint32_t>(high) * kPairBase + (cp - kPrivateFirst), high_at, p);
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
        out_ += Utf8Of(static_cast<std::uint32_t>(high_) * kPairBase + (cp - kPrivateFirst));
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
            const std::uint32_t c =
                static_cast<std::uint32_t>(high_) * kPairBase + (cp - kPrivateFirst);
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

}  // namespace tavren

namespace tavren {

std::string StoredFromUtf8(std::string_view utf8) {
    std::string out;
    Utf8ToStored to_stored;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    to_stored.Feed(p, p + utf8.size(), out);
    to_stored.End(out);
    return out;
}

bool IsXmlNameStored(std::string_view stored, bool utf8_input) {
    if (!utf8_input) return IsXmlNameCp932(stored);
    std::string utf8;
    return DecodeStored(stored, true, utf8) && IsXmlName(utf8);
}

}  // namespace tavren

namespace tavren {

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
