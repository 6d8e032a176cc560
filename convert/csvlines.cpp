// SPDX-License-Identifier: MIT
#include "convert/csvlines.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "convert/cp932.h"

namespace tavren {

namespace {

constexpr std::size_t kChunk = 256 * 1024;        // bytes asked for by one read
constexpr std::size_t kHugePage = 2 << 20;        // large buffers are mapped in these
constexpr std::size_t kLargestHint = 1u << 30;    // a size hint is trusted up to this
constexpr std::size_t kLargestRead = 256 * 1024;  // read in pieces that stay in the cache

constexpr std::size_t kFaultAhead = 8u << 20;  // buffers from this size are faulted in ahead
constexpr std::size_t kCheckAside = 8u << 20;  // inputs from this size check lines aside
constexpr unsigned kCheckers = 3;              // threads that check lines aside
constexpr unsigned kFaulters = 4;              // threads that fault pages in ahead

std::size_t RoundUp(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}

// Faults the pages of a fresh buffer in on threads of their own, from the start
// on, while the reads fill it from the start on. The kernel clears every fresh
// page before it is first used; done here, on several threads that take the
// next 2 MiB each, that clearing runs alongside the reads and the check instead
// of inside them. The pages are only made present: their contents stay zero
// until a read fills them, so a read that overtakes the threads finds its pages
// as it would have anyway. Stopped and joined when it goes, before the buffer
// may move.
class PagesAhead {
  public:
    PagesAhead(char* begin, std::size_t size) : begin_(begin), size_(size) {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned n = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kFaulters);
        for (unsigned i = 0; i < n; ++i) threads_.emplace_back(&PagesAhead::Loop, this);
    }
    ~PagesAhead() {
        stop_.store(true, std::memory_order_relaxed);
        for (auto& t : threads_) t.join();
    }
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

  private:
    void Loop() {
#ifdef MADV_POPULATE_WRITE
        while (!stop_.load(std::memory_order_relaxed)) {
            const std::size_t at = next_.fetch_add(kHugePage, std::memory_order_relaxed);
            if (at >= size_) return;
            if (::madvise(begin_ + at, std::min(kHugePage, size_ - at), MADV_POPULATE_WRITE) != 0) {
                return;  // not supported here: the reads fault the pages in
            }
        }
#endif
    }

    char* const begin_;
    const std::size_t size_;
    std::atomic<std::size_t> next_{0};  // the first byte that no thread has taken
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Checks whole lines of a large input on threads of their own while the next
// lines are being read: each line as soon as its end is found, in any order.
// The reader learns the first invalid line (the one a check in order would
// have stopped at) once all lines handed over are checked.
class LineChecks {
  public:
    explicit LineChecks(char* data) : data_(data) {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned n = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kCheckers);
        for (unsigned i = 0; i < n; ++i) threads_.emplace_back(&LineChecks::Loop, this);
    }
    ~LineChecks() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads_) t.join();
    }
    LineChecks(const LineChecks&) = delete;
    LineChecks& operator=(const LineChecks&) = delete;

    // Line i (the next one in order) is complete at [begin, end).
    void Hand(std::size_t i, std::size_t begin, std::size_t end) {
        {
            const std::lock_guard lock(mutex_);
            begin_[i] = begin;
            end_[i] = end;
            ready_ = i + 1;
        }
        changed_.notify_one();
    }
    // Whether a line handed over has been found invalid.
    bool AnyInvalid() const { return any_invalid_.load(std::memory_order_relaxed); }
    // Waits until every line handed over is checked.
    void Drain() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return next_ == ready_ && busy_ == 0; });
    }
    // After Drain: the buffer moved (no check is running then).
    void Moved(char* data) {
        const std::lock_guard lock(mutex_);
        data_ = data;
    }
    // After Drain: the first invalid line (counted from 0), or -1.
    int FirstInvalid() const {
        for (std::size_t i = 0; i < ready_; ++i) {
            if (invalid_[i]) return static_cast<int>(i);
        }
        return -1;
    }

  private:
    void Loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return next_ < ready_ || stop_; });
            if (next_ == ready_) return;  // stopped
            const std::size_t i = next_++;
            ++busy_;
            char* p = data_ + begin_[i];
            char* const end = data_ + end_[i];
            lock.unlock();
            const bool ok = cp932::Canonicalize(p, end) == cp932::CheckEnd::Done;
            lock.lock();
            invalid_[i] = !ok;
            if (!ok) any_invalid_.store(true, std::memory_order_relaxed);
            --busy_;
            if (next_ == ready_ && busy_ == 0) done_.notify_all();
        }
    }

    char* data_;
    std::array<std::size_t, kMaxLines> begin_{};
    std::array<std::size_t, kMaxLines> end_{};
    std::array<bool, kMaxLines> invalid_{};
    std::size_t ready_ = 0;  // lines handed over
    std::size_t next_ = 0;   // lines taken by a thread
    unsigned busy_ = 0;      // checks running
    bool stop_ = false;
    std::atomic<bool> any_invalid_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
};

}  // namespace

ByteBuffer::~ByteBuffer() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
}

void ByteBuffer::Reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t wanted = RoundUp(std::max(capacity, capacity_ * 2), page);
    void* p = nullptr;
    if (data_ == nullptr) {
        p = ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    } else {
        p = ::mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
    }
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Fewer page faults for a large input; only a hint.
    if (wanted >= kHugePage) ::madvise(p, wanted, MADV_HUGEPAGE);
#endif
    data_ = static_cast<char*>(p);
    capacity_ = wanted;
}

void StoreLines(LineStore& store, const std::vector<std::string>& lines) {
    std::size_t total = 1;
    for (const auto& line : lines) total += line.size();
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

ReadResult ReadCsvLines(ByteSource& input, LineStore& store) {
    ReadResult result;
    store.linecount = 0;
    ByteBuffer& buf = store.bytes;
    buf.Clear();
    // One more byte than expected, so that the read that finds the end needs no
    // more room.
    buf.Reserve(std::min(input.SizeHint(), kLargestHint) + std::max<std::size_t>(kChunk, 1));
    std::optional<PagesAhead> ahead;
    if (buf.capacity() >= kFaultAhead) ahead.emplace(buf.data(), buf.capacity());
    // A large input has its lines checked aside, a small one as it is read.
    std::optional<LineChecks> aside;
    if (buf.capacity() >= kCheckAside) aside.emplace(buf.data());

    // Line i is kept as offsets while the buffer may still move.
    std::array<std::size_t, kMaxLines> begin{};
    std::array<std::size_t, kMaxLines> end{};
    bool in_line = false;     // a line has begun and has not ended yet
    bool after_cr = false;    // the last byte ended a line with CR
    std::size_t checked = 0;  // bytes of the current line before this are checked
    std::size_t size = 0;

    auto invalid = [&](int line) {
        result.status = ReadStatus::InvalidBytes;
        result.line = line;
        return result;
    };
    // Checks the current line's bytes up to `upto`; a trailing lead byte may
    // wait for its trail when more bytes can still come.
    auto check = [&](std::size_t upto, bool more_may_come) {
        char* p = buf.data() + checked;
        const cp932::CheckEnd e = cp932::Canonicalize(p, buf.data() + upto);
        checked = static_cast<std::size_t>(p - buf.data());
        return e == cp932::CheckEnd::Done || (e == cp932::CheckEnd::Pending && more_may_come);
    };
    // The current line ends at `at` (a CR, or the end of the input): checked
    // here, or handed over to be checked aside.
    auto line_ends = [&](std::size_t at) {
        const auto i = static_cast<std::size_t>(store.linecount - 1);
        end[i] = at;
        in_line = false;
        if (aside) {
            aside->Hand(i, begin[i], at);
            return true;
        }
        return check(at, false);
    };
    // The lines checked aside that are all handed over: the first invalid one
    // (counted from 1), or 0. The current line, if any, is checked here up to
    // the bytes read, as it would have been in order.
    auto first_invalid_aside = [&]() {
        aside->Drain();
        const int bad = aside->FirstInvalid();
        if (bad >= 0) return bad + 1;
        if (in_line && !check(size, true)) return store.linecount;
        return 0;
    };

    while (true) {
        if (buf.capacity() - size < kChunk) {
            ahead.reset();  // the buffer may move
            if (aside) aside->Drain();
            buf.Reserve(size + kChunk);
            if (aside) aside->Moved(buf.data());
        }
        const std::ptrdiff_t got =
            input.Read(buf.data() + size, std::min(buf.capacity() - size, kLargestRead));
        if (got < 0) {
            const int error = errno;
            if (aside) {
                if (const int bad = first_invalid_aside(); bad != 0) return invalid(bad);
            }
            result.status = ReadStatus::ReadFailed;
            result.error = error;
            return result;
        }
        if (got == 0) break;
        std::size_t pos = size;
        size += static_cast<std::size_t>(got);
        buf.SetSize(size);
        while (pos < size) {
            if (after_cr) {
                after_cr = false;
                if (buf.data()[pos] == '\n') {
                    ++pos;  // the LF of CR LF
                    continue;
                }
            }
            if (!in_line) {
                // A byte after a line end (or the first byte) begins a line.
                if (store.linecount == kMaxLines) {
                    if (aside) {
                        if (const int bad = first_invalid_aside(); bad != 0) return invalid(bad);
                    }
                    result.status = ReadStatus::TooManyLines;
                    return result;
                }
                begin[static_cast<std::size_t>(store.linecount++)] = pos;
                checked = pos;
                in_line = true;
            }
            // A CR is never part of a two-byte code, so it can be found in the
            // raw bytes.
            const void* cr = std::memchr(buf.data() + pos, '\r', size - pos);
            if (cr == nullptr) {
                if (!aside && !check(size, true)) return invalid(store.linecount);
                pos = size;
            } else {
                const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - buf.data());
                if (!line_ends(at)) return invalid(store.linecount);
                after_cr = true;
                pos = at + 1;
            }
        }
        // An invalid line checked aside ends the reading as early as a check
        // in order would.
        if (aside && aside->AnyInvalid()) return invalid(first_invalid_aside());
    }
    if (in_line && !line_ends(size)) return invalid(store.linecount);
    if (aside) {
        if (const int bad = first_invalid_aside(); bad != 0) return invalid(bad);
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(store.linecount); ++i) {
        store.csvline[i] = std::string_view(buf.data() + begin[i], end[i] - begin[i]);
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

bool SplitQuoted(std::string_view line, std::vector<std::string>& fields) {
    fields.clear();
    if (line.empty()) return true;
    // Neither the quote nor the comma is ever the second byte of a two-byte
    // code, so the bytes can be read one by one.
    std::size_t i = 0;
    while (true) {
        std::string& field = fields.emplace_back();
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (true) {
                const std::size_t quote = line.find('"', i);
                if (quote == std::string_view::npos) return false;
                field.append(line.substr(i, quote - i));
                i = quote + 1;
                if (i < line.size() && line[i] == '"') {
                    field.push_back('"');
                    ++i;
                    continue;
                }
                break;
            }
        }
        const std::size_t comma = line.find(',', i);
        field.append(
            line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
        if (comma == std::string_view::npos) return true;
        i = comma + 1;
    }
}

}  // namespace tavren
