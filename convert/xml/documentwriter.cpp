// SPDX-License-Identifier: MIT
#include "convert/xml/documentwriter.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "convert/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavren::detail {
namespace {

#if defined(__SSE2__)
inline unsigned BytesEqual(__m128i v, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

// Bit i set where byte i of `v` is one of the five.
inline unsigned EscapeMask(__m128i v) {
    auto eq = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(eq('&'), eq('<')), _mm_or_si128(eq('>'), eq('\''))), eq('"'));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// Writes the first `take` bytes of the block `v` at `o` with every byte that
// `escapes` marks (all below `take`) replaced by its entity, in one pass over
// the marks: the bytes between two marks go with one fixed-size copy from the
// block, each entity with one more. Writes up to 16 bytes past the end it
// returns.
inline char* EscapeBlock(__m128i v, unsigned escapes, unsigned take, char* o) {
    alignas(16) char block[32];
    _mm_store_si128(reinterpret_cast<__m128i*>(block), v);
    _mm_store_si128(reinterpret_cast<__m128i*>(block + 16), _mm_setzero_si128());
    unsigned from = 0;
    for (; escapes != 0; escapes &= escapes - 1) {
        const auto i = static_cast<unsigned>(__builtin_ctz(escapes));
        std::memcpy(o, block + from, 16);
        o += i - from;
        const auto c = static_cast<unsigned char>(block[i]);
        std::memcpy(o, kEscape.padded[c], 8);
        o += kEscape.length[c];
        from = i + 1;
    }
    std::memcpy(o, block + from, 16);
    return o + (take - from);
}
#endif

}  // namespace

bool DocumentWriter::Text(std::string_view utf8) {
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
        const std::size_t n = ReadUtf8(p, end, cp);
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

bool DocumentWriter::RawPieces(const char* data, std::size_t n) {
    while (n > 0) {
        if (Room() == 0 && !Flush()) return false;
        const std::size_t take = std::min(n, Room());
        std::memcpy(buf_ + used_, data, take);
        used_ += take;
        data += take;
        n -= take;
    }
    return true;
}

const char* DocumentWriter::Escaped(const char* p, const char* end, bool comma) {
    if (failed_) return nullptr;
    char* o = buf_ + used_;
    char* limit = buf_ + kSize;
    while (true) {
        if (o > limit) {
            used_ = static_cast<std::size_t>(o - buf_);
            if (!Flush()) return nullptr;
            o = buf_;  // the other buffer
            limit = buf_ + kSize;
        }
#if defined(__SSE2__)
        if (end - p >= 16) {
            // Sixteen bytes at a time, up to the first comma when a comma
            // ends the value.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const unsigned commas = comma ? BytesEqual(v, ',') : 0;
            const unsigned take = commas != 0 ? static_cast<unsigned>(__builtin_ctz(commas)) : 16;
            const unsigned escapes = EscapeMask(v) & ((1u << take) - 1);
            if (escapes == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                o += take;
            } else {
                o = EscapeBlock(v, escapes, take, o);
            }
            p += take;
            if (commas != 0) break;
            continue;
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
    used_ = static_cast<std::size_t>(o - buf_);
    return p;
}

bool DocumentWriter::Flush() {
    if (failed_) return false;
    if (used_ == 0) return true;
    if (!behind_.Hand(buf_, used_)) return Fail(WriteStatus::SinkFailed);
    filling_ = (filling_ + 1) % WriteBehind::kBuffers;
    std::unique_ptr<char[]>& next = store_[filling_];
    if (!next) next = std::make_unique_for_overwrite<char[]>(kSize + kSlack);
    buf_ = next.get();
    used_ = 0;
    return true;
}

bool DocumentWriter::Finish() {
    ended_ = true;
    if (failed_) return false;
    if (!behind_.started()) {
        // A document of one buffer is written here, without a thread.
        if (used_ != 0 && !sink_.Write(buf_, used_)) return Fail(WriteStatus::SinkFailed);
        used_ = 0;
        return true;
    }
    if (!Flush() || !behind_.Finish()) return Fail(WriteStatus::SinkFailed);
    return true;
}

bool WriteBehind::Hand(const char* data, std::size_t size) {
    if (!inline_ && !running_) {
        running_ = thread_->Start([this] { Loop(); });
        // No thread to be had: every buffer is written here, in turn.
        inline_ = !running_;
    }
    if (inline_) {
        handed_any_ = true;
        return sink_.Write(data, size);
    }
    std::unique_lock lock(mutex_);
    if (!failed_) {
        pieces_[handed_ % kBuffers] = {data, size};
        ++handed_;
        changed_.notify_all();
        // The buffer that the caller fills next is the one handed
        // kBuffers - 1 times before.
        changed_.wait(lock, [this] { return failed_ || handed_ - written_ < kBuffers; });
    }
    return Result();
}

bool WriteBehind::Finish() {
    if (!running_) return true;  // written on the caller's, each result read
    Stop();
    std::unique_lock lock(mutex_);
    return Result();
}

bool WriteBehind::Result() {
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
    if (failed_) errno = error_;
    return !failed_;
}

void WriteBehind::Stop() noexcept {
    if (!running_) return;
    {
        std::unique_lock lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }
    thread_->Join();
    running_ = false;
}

void WriteBehind::Loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return written_ < handed_ || stop_; });
        // Nothing more is written after a failure, and the thread ends once
        // everything handed is written (or the writer stops waiting for it).
        if (failed_ || written_ == handed_) return;
        const Piece piece = pieces_[written_ % kBuffers];
        lock.unlock();
        bool ok = false;
        int error = 0;
        std::exception_ptr thrown;
        try {
            ok = sink_.Write(piece.data, piece.size);
            error = errno;
        } catch (...) {
            // The writer's thread reports it; none may leave this one.
            thrown = std::current_exception();
        }
        lock.lock();
        if (!ok) {
            failed_ = true;
            error_ = error;
            thrown_ = std::move(thrown);
        }
        ++written_;
        changed_.notify_all();
    }
}

}  // namespace tavren::detail
