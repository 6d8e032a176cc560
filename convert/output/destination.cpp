// SPDX-License-Identifier: MIT
#include "convert/output/destination.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "convert/output/outputcalls.h"

namespace tavren {

// Carries a document's bytes to standard output or to the output file, by way of a spool when they
// must wait. Open picks the route, Write follows it, and Commit copies the spool on before the
// file is put in place. A failed step returns false and leaves its errno value in error_.
Destination::~Destination() {
    Discard();
}

bool Destination::Fail(int err) {
    error_ = err;
    return false;
}

bool Destination::Open(const std::string& path, bool standard_output, bool hold_back) {
    stream_ = standard_output;
    if (!stream_ && !file_.Open(path)) return Fail(file_.error());
    if (hold_back && !TakesOnlyWhole() && !OpenSpool()) {
        // Saved first, because the calls made by Discard may change errno.
        const int err = errno;
        Discard();
        return Fail(err);
    }
    return true;
}

bool Destination::OpenSpool() {
    const char* dir = ::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    spool_ = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spool_ >= 0) return true;
    // No unnamed files there: a named one, gone from its folder at once.
    std::string name = std::string(dir) + "/.tavren-spool-XXXXXX";
    // The X's are replaced inside name itself, so the unlink below gets the path really created.
    spool_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (spool_ < 0) return false;
    ::unlink(name.c_str());
    return true;
}

bool Destination::Write(const char* data, std::size_t size) {
    if (spool_ >= 0) {
        if (!WriteAll(spool_, data, size, ::write)) return Fail(errno);
        return true;
    }
    return WriteTarget(data, size);
}

// Goes past the spool, which lets CopySpool hand on the held bytes; through Write they would land
// in the spool again.
bool Destination::WriteTarget(const char* data, std::size_t size) {
    if (stream_) {
        if (!WriteAll(1, data, size, ::write)) return Fail(errno);
        return true;
    }
    if (!file_.Write(data, size)) return Fail(file_.error());
    return true;
}

bool Destination::CopySpool() {
    // Writing left the offset at the end; without the rewind the first read would return 0 and
    // nothing would be copied.
    if (::lseek(spool_, 0, SEEK_SET) != 0) return Fail(errno);
    constexpr std::size_t kPiece = std::size_t{256} * 1024;
    const auto buf = std::make_unique_for_overwrite<char[]>(kPiece);
    while (true) {
        const ssize_t n = ::read(spool_, buf.get(), kPiece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(errno);
        if (n == 0) break;
        // The spool stays open on this path; Commit then calls Discard, which closes it.
        if (!WriteTarget(buf.get(), static_cast<std::size_t>(n))) return false;
    }
    ::close(spool_);
    spool_ = -1;
    return true;
}

bool Destination::Commit() {
    if (spool_ >= 0 && !CopySpool()) {
        Discard();
        return false;
    }
    if (stream_) return true;
    if (!file_.Commit()) return Fail(file_.error());
    return true;
}

void Destination::Discard() {
    if (spool_ >= 0) {
        ::close(spool_);
        spool_ = -1;
    }
    if (!stream_) file_.Discard();
}

}  // namespace tavren
