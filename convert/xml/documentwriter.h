// SPDX-License-Identifier: MIT
// The buffered writer of the XML document: code page 932 bytes collected in a
// buffer that goes to the sink whenever it fills up, escaped as they are copied
// in (see convert/xml/escape.h).
#pragma once

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "convert/bytestreams.h"
#include "convert/cp932/cp932.h"
#include "convert/runthreads.h"
#include "convert/xml/escape.h"
#include "convert/xml/writestatus.h"

namespace tavren::detail {

// Writes buffers to a sink on a thread of its own, in the order they come, so
// that making the next part of a document overlaps writing the ones before;
// the thread starts with the first buffer, and where there is no thread to
// use or none can be had the buffers are written on the caller's. Up to kBuffers - 1 handed buffers
// wait or are being written while the caller fills another. An exception that the sink throws on
// the thread is thrown again to the caller by the next Hand or by Finish.
class WriteBehind {
  public:
    static constexpr std::size_t kBuffers = 4;

    // Writes on `thread` (null: on the caller's).
    WriteBehind(ByteSink& sink, WorkThread* thread)
        : sink_(sink), thread_(thread), inline_(thread == nullptr) {}
    // Ends the thread once what was handed is written; a caller that wants
    // the result calls Finish first.
    ~WriteBehind() { Stop(); }
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Hands over `size` bytes at `data`, which must stay as they are until
    // they are written, then waits until the buffer handed kBuffers - 1 times
    // before this one is written. False, with errno set, once a write failed.
    [[nodiscard]] bool Hand(const char* data, std::size_t size);
    // Waits for the last write and ends the thread; false, with errno set,
    // when a write failed.
    [[nodiscard]] bool Finish();
    bool started() const { return running_ || (inline_ && handed_any_); }

  private:
    void Loop();
    void Stop() noexcept;
    // Throws what the thread caught, once; false with errno set after a
    // failed write. Called with the lock held.
    bool Result();

    struct Piece {
        const char* data;
        std::size_t size;
    };
    ByteSink& sink_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Piece pieces_[kBuffers] = {};
    std::size_t handed_ = 0;   // pieces handed so far; piece i is at i % kBuffers
    std::size_t written_ = 0;  // pieces written so far
    bool stop_ = false;
    bool failed_ = false;
    int error_ = 0;
    std::exception_ptr thrown_;
    WorkThread* thread_;
    bool inline_;              // no thread: the caller writes
    bool running_ = false;     // the loop runs on thread_
    bool handed_any_ = false;  // a buffer was written on the caller's
};

// Writes the document into a buffer that goes to the sink when it fills up:
// a document longer than one buffer is made in several in turn, one filled
// while the others are written (see WriteBehind).
class DocumentWriter {
  public:
    // Writes the buffers after the first on `behind` (null: on the caller's).
    explicit DocumentWriter(ByteSink& sink, WorkThread* behind = nullptr)
        : sink_(sink),
          store_{std::make_unique_for_overwrite<char[]>(kSize + kSlack)},
          buf_(store_[0].get()),
          behind_(sink, behind),
          tables_(cp932::GetTables()) {}

    // UTF-8 text (the job's names, fixed texts), encoded into code page 932.
    bool Text(std::string_view utf8);

    // Bytes as they are; a long run goes to the sink in buffer-sized pieces.
    bool Raw(const char* data, std::size_t n) {
        if (failed_) return false;
        if (n == 0) return true;  // `data` may be null then (an empty name)
        if (Room() >= n) {
            std::memcpy(buf_ + used_, data, n);
            used_ += n;
            return true;
        }
        return RawPieces(data, n);
    }
    bool Raw(std::string_view s) { return Raw(s.data(), s.size()); }

    // Room for `n` bytes (at most the buffer's size) written straight into the
    // buffer, then handed back with Commit; null when the sink failed.
    char* Reserve(std::size_t n) {
        if (failed_ || (Room() < n && !Flush())) return nullptr;
        return buf_ + used_;
    }
    void Commit(char* end) { used_ = static_cast<std::size_t>(end - buf_); }
    static constexpr std::size_t kMostReserved = std::size_t{64} * 1024;
    bool EndLine() { return Raw("\r\n", 2); }

    // Copies stored code page 932 text from `p` with the five replaced, up to
    // `end` or (with `comma`) the first comma; returns where it stopped, or null
    // when the sink failed.
    const char* Escaped(const char* p, const char* end, bool comma);
    bool Escaped(std::string_view s) {
        return Escaped(s.data(), s.data() + s.size(), false) != nullptr;
    }

    // A writer is left by one of three: Finish, a failure, or Abandon.
    ~DocumentWriter() { assert(ended_ || failed_ || std::uncaught_exceptions() > 0); }

    // Hands the buffer over to be written and goes on in the other one.
    [[nodiscard]] bool Flush();
    // Writes what is left and waits until every byte is with the sink.
    [[nodiscard]] bool Finish();
    // Gives up the document unfinished (the lines stopped coming): nothing more
    // is written.
    WriteStatus Abandon() {
        ended_ = true;
        return WriteStatus::Stopped;
    }
    bool failed() const { return failed_; }
    WriteStatus status() const { return status_; }

  private:
    static constexpr std::size_t kSize = std::size_t{256} * 1024;
    // An escaped block of sixteen bytes may end 6 * 16 bytes past the nominal
    // end, and its fixed-size copies reach 16 bytes further.
    static constexpr std::size_t kSlack = 128;

    // Free bytes before the buffer's nominal end; an escaped copy may end a
    // little past it, in the slack.
    std::size_t Room() const { return used_ < kSize ? kSize - used_ : 0; }
    bool RawPieces(const char* data, std::size_t n);

    bool Fail(WriteStatus s) {
        failed_ = true;
        status_ = s;
        return false;
    }

    ByteSink& sink_;
    std::unique_ptr<char[]> store_[WriteBehind::kBuffers];  // made when first needed
    std::size_t filling_ = 0;                               // the index of buf_ in store_
    char* buf_;
    // After the buffers, so that it is gone (its thread ended) before they go.
    WriteBehind behind_;
    std::size_t used_ = 0;
    bool failed_ = false;
    bool ended_ = false;
    WriteStatus status_ = WriteStatus::Ok;
    const cp932::Tables& tables_;
};

}  // namespace tavren::detail
