// SPDX-License-Identifier: MIT
#include "convert/csv/csvlines.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "convert/cp932/cp932.h"

namespace tavren {

namespace {

// The most bytes asked for by one read: pieces that stay in the cache.
constexpr std::size_t kChunk = std::size_t{256} * 1024;
constexpr std::size_t kHugePage = 2 << 20;      // large buffers are mapped in these
constexpr std::size_t kLargestHint = 1u << 30;  // a size hint is trusted up to this
// The address space set aside for one input's bytes (only what is used of it
// takes memory): room for the most that a run reads and the read that finds
// it passed, unless a limit on address space allows less.
constexpr std::size_t kAddressRange = kMaxInputBytes + (std::size_t{16} << 20);

std::size_t RoundUp(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}

// Empties the store's notes and sets what is noted.
void StartNotes(LineStore& store, Noting noting) {
    store.noted_values = noting != Noting::None;
    store.noted_strict = noting == Noting::ValuesAndStrictChars;
    if (!store.noted_values) return;
    store.strict_line0 = {};
    store.strict_rest = {};
    for (std::size_t i = 0; i < store.notes.size(); ++i) {
        store.notes[i] = {};
        if (noting == Noting::ValuesAndStrictChars)
            store.notes[i].strict = i == 0 ? &store.strict_line0 : &store.strict_rest;
    }
}

// The notes of the line being read (whose first byte is at offset `begin` of
// the store's bytes), or nullptr when none are taken.
cp932::LineNotes* LineNotesOf(LineStore& store, std::size_t begin) {
    if (!store.noted_values) return nullptr;
    cp932::LineNotes& notes = store.notes[static_cast<std::size_t>(store.linecount - 1)];
    notes.begin = store.bytes.data() + begin;
    return &notes;
}

// The address range of the last buffer that this thread let go, with its
// usable pages, while they are few: the next buffer made on the thread (a
// batch converts many files on each of its threads) takes it without asking
// the kernel, whose mapping, protecting and unmapping hold up every other
// thread of the process meanwhile.
constexpr std::size_t kSpareKept = std::size_t{4} << 20;  // usable bytes kept at most

struct SpareRange {
    char* data = nullptr;
    std::size_t range = 0;
    std::size_t capacity = 0;
    SpareRange() = default;
    SpareRange(const SpareRange&) = delete;
    SpareRange& operator=(const SpareRange&) = delete;
    ~SpareRange() {
        if (data != nullptr) ::munmap(data, range);
    }
};
thread_local SpareRange t_spare;

}  // namespace

ByteBuffer::~ByteBuffer() {
    if (data_ == nullptr) return;
    if (t_spare.data == nullptr && capacity_ <= kSpareKept) {
        t_spare.data = data_;
        t_spare.range = range_;
        t_spare.capacity = capacity_;
        return;
    }
    ::munmap(data_, range_);
}

void ByteBuffer::Reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (data_ == nullptr && t_spare.data != nullptr && capacity <= t_spare.range) {
        data_ = std::exchange(t_spare.data, nullptr);
        range_ = t_spare.range;
        capacity_ = t_spare.capacity;
        if (capacity <= capacity_) return;
    }
    if (data_ == nullptr) {
        // Address space only: no memory is committed until pages are made
        // usable below. The range starts on a huge page, so that a large
        // input can be held in huge pages.
        const std::size_t least = RoundUp(capacity, kHugePage);
        std::size_t range = std::max(kAddressRange, least);
        void* p = MAP_FAILED;
        while (true) {
            p = ::mmap(nullptr, range + kHugePage, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p != MAP_FAILED) break;
            if (range == least) throw std::bad_alloc();
            range = std::max(least, range / 2);  // a limit on address space
        }
        char* const base = static_cast<char*>(p);
        char* const start =
            reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(base), kHugePage));
        if (start != base) ::munmap(base, static_cast<std::size_t>(start - base));
        ::munmap(start + range, static_cast<std::size_t>(base + kHugePage - start));
        data_ = start;
        range_ = range;
    }
    if (capacity > range_) throw std::bad_alloc();
    std::size_t wanted = std::max(capacity, capacity_ * 2);
    wanted = std::min(range_, RoundUp(wanted, wanted >= kHugePage ? kHugePage : page));
    if (::mprotect(data_ + capacity_, wanted - capacity_, PROT_READ | PROT_WRITE) != 0) {
        throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    // Fewer page faults for a large input; only a hint.
    if (wanted >= kHugePage) ::madvise(data_, wanted, MADV_HUGEPAGE);
#endif
    capacity_ = wanted;
}

void LineFeed::Publish(int count) {
    const std::lock_guard lock(mutex_);
    count_ = count;
    changed_.notify_all();
}

void LineFeed::Finish(bool whole) {
    const std::lock_guard lock(mutex_);
    finished_ = true;
    whole_ = whole;
    changed_.notify_all();
}

bool LineFeed::Wait(int i) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return i < count_ || finished_; });
    return i < count_;
}

bool LineFeed::WaitEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_; });
    return whole_;
}

void StoreLines(LineStore& store, const std::vector<std::string>& lines) {
    std::size_t total = 1;
    for (const auto& line : lines) total += line.size();
    StartNotes(store, Noting::None);
    store.bytes.Clear();
    store.bytes.Reserve(total);
    std::size_t at = 0;
    store.linecount = 0;
    for (const auto& line : lines) {
        std::memcpy(store.bytes.data() + at, line.data(), line.size());
        store.csvline[static_cast<std::size_t>(store.linecount++)] =
            std::string_view(store.bytes.data() + at, line.size());
        at += line.size();
    }
    store.bytes.SetSize(at);
}

ReadResult ReadCsvLines(ByteSource& input, LineStore& store, Noting noting, LineEnds ends,
                        std::size_t most) {
    ReadResult result;
    store.linecount = 0;
    StartNotes(store, noting);
    ByteBuffer& buf = store.bytes;
    buf.Clear();
    if (input.SizeHint() > most) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    // Room for one read more than expected, so that the read that finds the
    // end needs no more room.
    buf.Reserve(std::min(input.SizeHint(), kLargestHint) + kChunk);

    std::size_t begin = 0;    // where the current line begins
    bool in_line = false;     // a line has begun and has not ended yet
    bool after_cr = false;    // the last byte ended a line with CR
    std::size_t checked = 0;  // bytes of the current line before this are checked
    std::size_t size = 0;

    auto invalid = [&]() {
        result.status = ReadStatus::InvalidBytes;
        result.line = store.linecount;
        return result;
    };
    // Checks the current line's bytes up to `upto`; a trailing lead byte may
    // wait for its trail when more bytes can still come.
    auto check = [&](std::size_t upto, bool more_may_come) {
        char* p = buf.data() + checked;
        cp932::LineNotes* const notes = LineNotesOf(store, begin);
        const cp932::CheckEnd e = cp932::Canonicalize(p, buf.data() + upto, notes);
        checked = static_cast<std::size_t>(p - buf.data());
        return e == cp932::CheckEnd::Done || (e == cp932::CheckEnd::Pending && more_may_come);
    };

    // The buffer never moves, so a line is viewed as soon as it is checked.
    auto end_line = [&](std::size_t at) {
        const auto n = static_cast<std::size_t>(store.linecount);
        store.csvline[n - 1] = std::string_view(buf.data() + begin, at - begin);
        if (store.feed != nullptr) store.feed->Publish(store.linecount);
    };

    while (true) {
        if (buf.capacity() - size < kChunk) buf.Reserve(size + kChunk);
        // At most one byte past the most allowed, which tells that there is more.
        const std::ptrdiff_t got = input.Read(
            buf.data() + size, std::min({buf.capacity() - size, kChunk, most + 1 - size}));
        if (got < 0) {
            result.status = ReadStatus::ReadFailed;
            result.error = errno;
            return result;
        }
        if (got == 0) break;
        if (size + static_cast<std::size_t>(got) > most) {
            result.status = ReadStatus::TooLarge;
            return result;
        }
        std::size_t pos = size;
        size += static_cast<std::size_t>(got);
        buf.SetSize(size);
        while (pos < size) {
            if (after_cr && ends == LineEnds::CrOrCrLf) {
                after_cr = false;
                if (buf.data()[pos] == '\n') {
                    ++pos;  // the LF of CR LF
                    continue;
                }
            }
            if (!in_line) {
                // A byte after a line end (or the first byte) begins a line.
                if (store.linecount == kMaxLines) {
                    result.status = ReadStatus::TooManyLines;
                    return result;
                }
                ++store.linecount;
                begin = pos;
                checked = pos;
                in_line = true;
            }
            // Neither CR nor LF is ever part of a two-byte code, so the line
            // end can be found in the raw bytes.
            const void* cr =
                std::memchr(buf.data() + pos, ends == LineEnds::Lf ? '\n' : '\r', size - pos);
            if (cr == nullptr) {
                if (!check(size, true)) return invalid();
                pos = size;
            } else {
                const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - buf.data());
                if (!check(at, false)) return invalid();
                end_line(at);
                in_line = false;
                after_cr = true;
                pos = at + 1;
            }
        }
    }
    if (in_line) {
        if (!check(size, false)) return invalid();
        end_line(size);
    }
    return result;
}

bool FieldCursor::Next(std::string_view& field) {
    if (done_) return false;
    const std::size_t comma = rest_.find(',');
    if (comma == std::string_view::npos) {
        field = rest_;
        rest_ = {};
        done_ = true;
    } else {
        field = rest_.substr(0, comma);
        rest_.remove_prefix(comma + 1);
    }
    return true;
}

std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    FieldCursor cursor(line);
    std::string_view field;
    while (cursor.Next(field)) fields.emplace_back(field);
    return fields;
}

bool QuotedCursor::Next(std::string& field) {
    if (done_) return false;
    field.clear();
    // Neither the quote nor the comma is ever the second byte of a two-byte
    // code, so the bytes can be read one by one.
    if (i_ < line_.size() && line_[i_] == '"') {
        ++i_;
        while (true) {
            const std::size_t quote = line_.find('"', i_);
            if (quote == std::string_view::npos) {
                field.append(line_.substr(i_));
                done_ = true;
                closed_ = false;
                return false;
            }
            field.append(line_.substr(i_, quote - i_));
            i_ = quote + 1;
            if (i_ < line_.size() && line_[i_] == '"') {
                field.push_back('"');
                ++i_;
                continue;
            }
            break;
        }
    }
    const std::size_t comma = line_.find(',', i_);
    field.append(
        line_.substr(i_, comma == std::string_view::npos ? std::string_view::npos : comma - i_));
    if (comma == std::string_view::npos) {
        done_ = true;
    } else {
        i_ = comma + 1;
    }
    return true;
}

bool SplitQuoted(std::string_view line, std::vector<std::string>& fields) {
    fields.clear();
    QuotedCursor cursor(line);
    std::string field;
    while (cursor.Next(field)) fields.push_back(std::move(field));
    if (!cursor.closed()) fields.push_back(std::move(field));
    return cursor.closed();
}

}  // namespace tavren
