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
#include "convert/csv/utf8stored.h"
#include "convert/utf8.h"

namespace tavren {

namespace {

using csv_detail::Utf8ToStored;

// Settles whether an input is UTF-8 or code page 932 and what ends its lines, then has
// ReadCsvLines fill the store to match. InputFacts gathers the evidence piece by piece. A regular
// file is looked over first with LookOver and then read once by ReadAs. Other inputs go through
// ReadWatched, which reads them as code page 932 while WatchingSource feeds the facts, and turns
// to ReadAs when those call for another reading. Utf8StoredSource does the change from UTF-8 to
// stored text on the way in.
constexpr std::size_t kLookPiece = std::size_t{256} * 1024;

// A UTF-8 source read as stored code page 932 text, without a leading
// byte-order mark.
class Utf8StoredSource final : public ByteSource {
  public:
    Utf8StoredSource(ByteSource& raw, bool skip_mark) : raw_(raw), skip_(skip_mark ? 3 : 0) {}
    std::ptrdiff_t Read(char* buf, std::size_t size) override {
        // A piece may yield no stored bytes, as when it holds just the mark or the start of a
        // character. Returning 0 then would tell the reader that the input is over, so the loop
        // goes on until a byte is ready or the source has ended.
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
                // Ending the conversion may itself have put bytes into ready_. The loop test hands
                // those out first; with none, ended_ makes the next round return 0.
                continue;
            }
            // The mark's three bytes may come in separate reads: after a first read of two bytes
            // skip_ is still 1, and the next piece loses one byte.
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
    // Bytes of ready_ before at_ have been handed out; ready_ is refilled only once at_ reaches
    // its end.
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
                    // Swapping with an empty string gives the memory back, which clear() need not
                    // do. too_large_ stays set, so later pieces do not start a new copy with a gap
                    // in it.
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
        // True means that no read failed, not that the input fitted: the caller must ask
        // too_large() as well.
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

// Whether the input holds no CR but an LF: LF then ends its lines.
bool LfLines(const InputFacts& facts) {
    // One CR anywhere makes LF ordinary text: "a\nb\r" is a single line holding an LF, while
    // "a\nb" is two lines. An input with neither is one line and counts as the CR kind.
    return !facts.cr() && facts.lf();
}

// Whether the input reads as plain code page 932 with CR line ends, as
// ReadCsvLines reads it by default.
bool ReadsAsPlainCodePage932(const InputFacts& facts, InputEncoding choice) {
    // A UTF-16 mark is not looked at here, so callers test for it first.
    return !facts.ReadsAsUtf8(choice) && !LfLines(facts);
}

Noting UtfNoting(Noting noting) {
    return noting == Noting::None ? Noting::None : Noting::Values;
}

// Reads `source` (the input from its start) as the facts tell.
ReadResult ReadAs(ByteSource& source, const InputFacts& facts, InputEncoding choice,
                  LineStore& store, Noting noting) {
    InputReading reading;
    reading.lf_lines = LfLines(facts);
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
    // Set whatever the status, so that a failed reading also tells how the input was taken.
    store.reading = reading;
    return result;
}

ReadResult Utf16Refused(LineStore& store) {
    // A first pass may already have put lines into the store; they must not pass for the input's
    // lines.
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
        // pread leaves the descriptor's offset alone, so the real reading afterwards starts at the
        // same byte as this look.
        const ssize_t got = ::pread(fd, piece.data(), piece.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (got == 0) {
            // At the end of the file the facts are final even if Settled still says false, as it
            // does for a file without a CR.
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
    // These two end the run in any encoding. Other results are provisional: InvalidBytes may just
    // mean UTF-8, and even Ok can be wrong, since "ü" in UTF-8 is C3 BC, two valid half-width
    // katakana in code page 932.
    if (result.status == ReadStatus::ReadFailed || result.status == ReadStatus::TooLarge) {
        return result;
    }
    // The first pass may have stopped early, at bad bytes or a 202nd line, before the facts could
    // decide.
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
    // Must come before the next test, which would take a UTF-16 input holding a CR byte for plain
    // code page 932.
    if (facts.mark() == InputFacts::Mark::Utf16) return Utf16Refused(store);
    if (ReadsAsPlainCodePage932(facts, choice)) return result;
    MemorySource again(watched.copy());
    return ReadAs(again, facts, choice, store, noting);
}

}  // namespace

void InputFacts::Feed(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    // The first three bytes are gathered across calls, since a pipe may deliver them one at a
    // time.
    for (const unsigned char* h = p; head_size_ < 3 && h < end; ++h) head_[head_size_++] = *h;
    // Two bytes are enough here, so an input of nothing but a UTF-16 mark is recognised too.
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
        // A character left unfinished by the last piece must be continued first. Skipping ASCII
        // before that would hide that it was broken off. E3 81 at the end of one piece and 82 at
        // the start of the next make one character.
        if (!pieces_.carrying()) {
            // Runs of ASCII, eight bytes at a time.
            while (end - p >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p, 8);
                // The mask tests the top bit of all eight bytes at once; if one is set, the bytes
                // are taken singly up to it.
                if ((w & 0x8080808080808080ULL) != 0) break;
                p += 8;
            }
            if (p == end) return;
            if (*p < 0x80) {
                ++p;
                continue;
            }
        }
        std::uint32_t cp = 0;
        switch (pieces_.Next(p, end, cp)) {
            case Utf8Pieces::Read::Carried:
                return;  // perhaps finished by the next piece; End tells otherwise
            case Utf8Pieces::Read::Invalid:
                valid_ = false;
                return;
            case Utf8Pieces::Read::Character:
                break;
        }
        if (cp >= 0x80) beyond_ascii_ = true;
    }
}

void InputFacts::End() {
    // An input shorter than three bytes never fills head_, so its end is what rules out a UTF-8
    // mark.
    head_done_ = true;
    // An input that ends inside a character is not valid UTF-8.
    if (pieces_.Drop()) valid_ = false;
}

// True once further bytes cannot change the reading. A missing CR is known only at the end, so an
// input without one never settles. Under Auto, a UTF-8 mark or a byte sequence that is not UTF-8
// is needed as well; valid text without a mark stays open, because its last byte could still be
// the one that breaks it.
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
    // A mark outweighs invalid bytes found later. Without one, pure ASCII counts as code page 932,
    // and so does 82 A0 (あ there), since 82 cannot begin a UTF-8 character.
    return mark_ == Mark::Utf8 || (valid_ && beyond_ascii_);
}

ReadResult ReadInput(int fd, InputEncoding choice, LineStore& store, Noting noting) {
    struct stat st {};
    FdSource source(fd);
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The input starts where the descriptor stands, not at the start of the file. If the
        // offset cannot be had, the file is read like a pipe.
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
    // Takes the same path as a pipe, without looking the bytes over first.
    MemorySource source(bytes);
    return ReadWatched(source, choice, store, noting);
}

bool ReadsAsCodePage932WithCr(int fd, InputEncoding choice) {
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    // Failures give false, as does a UTF-16 mark. A code page 932 file with no line end at all
    // gives true. The offset is left unchanged for the reading that follows.
    if (offset < 0) return false;
    InputFacts facts;
    int error = 0;
    if (!LookOver(fd, offset, choice, facts, error)) return false;
    return facts.mark() != InputFacts::Mark::Utf16 && ReadsAsPlainCodePage932(facts, choice);
}

}  // namespace tavren
