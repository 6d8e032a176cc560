// SPDX-License-Identifier: MIT
// Every route a run can take, crossed with every place where writing the
// document can fail: each cell must end in the failure message, leave the old
// output byte for byte, leave no temporary file and no thread behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "convert/convertzuxml.h"
#include "tests/support/files.h"
#include "tests/support/runs.h"

namespace tavren {
namespace {

namespace fs = std::filesystem;
using test::FileSizeLimit;
using test::FirstLine;
using test::ReadFile;
using test::RunJob;
using test::TempDir;
using test::WriteFile;

// The threads of this process.
std::size_t Threads() {
    std::size_t n = 0;
    // Each thread of the process has one entry here, named by its number, so skipping names that
    // begin with a dot leaves out "." and "..". If the folder cannot be opened, the count is 0.
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

// 201 lines of quoted and plain values; `size` bytes per line or so. With
// `warned`, a name of line 0 is not an XML name.
std::string Table(std::size_t size, bool warned) {
    // The space in "the price" is what keeps that name from being an XML name; the two headers
    // differ in nothing else.
    std::string s = warned ? "name,the price,note\r\n" : "name,price,note\r\n";
    for (int i = 1; i <= 200; ++i) {
        // The line grows by whole fillers of 9 bytes, so it ends at `size` or up to 8 bytes above
        // it. The filler carries & and <, which the document cannot hold as they are.
        std::string line =
            "\"item " + std::to_string(i) + "\",\x89\xBF\x8A\x69 " + std::to_string(i * 10) + ",";
        while (line.size() < size) line += "R&D <\x82\xA0> ";
        s += line + "\r\n";
    }
    return s;
}

// Built on the first call and kept until the program ends, so the reference stays valid and cases
// that share an input do not build it again.
const std::string& SmallInput() {
    static const std::string input = Table(100, false);
    return input;
}

const std::string& WarnedInput() {
    static const std::string input = Table(100, true);
    return input;
}

const std::string& WarnedLargeInput() {
    static const std::string input = Table(6000, true);
    return input;
}

const std::string& LargeInput() {
    static const std::string input = Table(6000, false);  // about 1.2 MB
    return input;
}

// One row of the table. The input is held as a function, so that setting up the table at program
// start builds no large strings.
struct Route {
    const char* name;
    const std::string& (*input)();
    std::function<void(ConvertJob&)> change;
    bool to_standard_output = false;
    // What the run tells: a --strict run with warnings found before the
    // writing failed tells them.
    Outcome outcome = Outcome::OutputUnwritable;
};

std::ostream& operator<<(std::ostream& os, const Route& r) {
    return os << r.name;
}

// Rows that stop after the third field write to a file and expect OutputUnwritable once writing
// fails. The strict_warned rows expect NotWritten at each place, Nowhere included, because the
// warnings alone refuse the document.
const Route kRoutes[] = {
    {"small", SmallInput, [](ConvertJob&) {}},
    {"large", LargeInput, [](ConvertJob&) {}},
    {"quotes", SmallInput, [](ConvertJob& j) { j.quotes = true; }},
    {"quotes_large", LargeInput, [](ConvertJob& j) { j.quotes = true; }},
    {"strict", SmallInput, [](ConvertJob& j) { j.strict = true; }},
    {"strict_large", LargeInput, [](ConvertJob& j) { j.strict = true; }},
    {"strict_warned", WarnedInput, [](ConvertJob& j) { j.strict = true; }, false,
     Outcome::NotWritten},
    {"strict_warned_large", WarnedLargeInput, [](ConvertJob& j) { j.strict = true; }, false,
     Outcome::NotWritten},
    {"strict_warned_standard_output", WarnedInput, [](ConvertJob& j) { j.strict = true; }, true,
     Outcome::NotWritten},
    {"strict_standard_output", SmallInput, [](ConvertJob& j) { j.strict = true; }, true},
    {"utf8", SmallInput, [](ConvertJob& j) { j.encoding = DocumentEncoding::Utf8; }},
    {"utf8_large", LargeInput, [](ConvertJob& j) { j.encoding = DocumentEncoding::Utf8; }},
    {"windows31j", SmallInput, [](ConvertJob& j) { j.encoding = DocumentEncoding::Windows31j; }},
    {"standard_output", SmallInput, [](ConvertJob&) {}, true},
    {"standard_output_large", LargeInput, [](ConvertJob&) {}, true},
    {"window", SmallInput, [](ConvertJob& j) { j.command_line = false; }},
};

// Where, counted in bytes of the document, writing fails.
enum class Place { Nowhere, FirstBuffer, Middle, LastByte };

// Used for the names of the cases as well as for failure messages, so each text must be fit for a
// test name.
std::ostream& operator<<(std::ostream& os, Place p) {
    switch (p) {
        case Place::Nowhere:
            return os << "Nowhere";
        case Place::FirstBuffer:
            return os << "FirstBuffer";
        case Place::Middle:
            return os << "Middle";
        case Place::LastByte:
            return os << "LastByte";
    }
    return os;
}

// Points the process's standard output at `path` while it lives.
class StandardOutputTo {
  public:
    explicit StandardOutputTo(const fs::path& path) {
        // Text still buffered belongs to the old output, so it is flushed before descriptor 1
        // changes.
        std::fflush(stdout);
        saved_ = ::dup(1);
        // The file is made here, even when the run then writes nothing. That is why the test
        // expects stdout.xml in the folder for a refused document too.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, 1);
        ::close(fd);
    }
    ~StandardOutputTo() {
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StandardOutputTo(const StandardOutputTo&) = delete;
    StandardOutputTo& operator=(const StandardOutputTo&) = delete;

  private:
    int saved_ = -1;
};

// Whether the run may use threads beside its own: with two processors it
// starts none.
enum class Processors { All, Two };

std::ostream& operator<<(std::ostream& os, Processors p) {
    return os << (p == Processors::All ? "AllCpus" : "TwoCpus");
}

// Keeps this thread (and the threads it starts) on two processors while it lives.
class OnTwoProcessors {
  public:
    OnTwoProcessors() {
        CPU_ZERO(&saved_);
        ok_ = ::sched_getaffinity(0, sizeof saved_, &saved_) == 0;
        cpu_set_t two;
        CPU_ZERO(&two);
        // Takes the first two processors this thread may already use: from 2, 3 and 6 it picks 2
        // and 3. Fixed numbers could lie outside the allowed set, and the call below would then
        // fail.
        for (std::size_t cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &two);
                ++n;
            }
        }
        ok_ = ok_ && ::sched_setaffinity(0, sizeof two, &two) == 0;
    }
    // The 0 means the calling thread, so the object must end on the thread that made it.
    ~OnTwoProcessors() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
    OnTwoProcessors(const OnTwoProcessors&) = delete;
    OnTwoProcessors& operator=(const OnTwoProcessors&) = delete;
    bool ok() const { return ok_; }

  private:
    cpu_set_t saved_;
    bool ok_ = false;
};

class RouteFailure : public testing::TestWithParam<std::tuple<Route, Place, Processors>> {
  protected:
    // The route's change comes last, so it can override what is set here, as "window" does with
    // command_line.
    ConvertJob Job(const Route& route) const {
        ConvertJob job;
        job.command_line = true;
        job.csvpass = (dir_ / "in.csv").string();
        job.xmlpass = route.to_standard_output ? "-" : (dir_ / "out.xml").string();
        route.change(job);
        return job;
    }
    TempDir dir_;
};

// The whole document of a route, as a run without limits writes it.
std::string Document(const Route& route) {
    TempDir dir;
    WriteFile(dir / "in.csv", route.input());
    ConvertJob job;
    job.command_line = true;
    job.csvpass = (dir / "in.csv").string();
    job.xmlpass = (dir / "whole.xml").string();
    route.change(job);
    // A strict route with warnings would write no document, and the test needs its full size to
    // place the failure.
    job.strict = false;
    const auto shown = RunJob(job);
    EXPECT_EQ(shown.at(0).outcome, Outcome::Completed);
    return ReadFile(dir / "whole.xml");
}

// The whole document is made first, without limits, because its size decides where writing fails.
// Then the route runs once under the chosen limits, and the folder, the threads, the message and
// the old output are checked.
TEST_P(RouteFailure, EndsAsARunOfItsOwnOrFailsAndKeepsTheOldOutput) {
    const auto& [route, place, processors] = GetParam();
    const std::string document = Document(route);
    const std::size_t size = document.size();
    // Keeps the three limits apart and in order: above 1000 bytes, the middle is at least 500,
    // well past the first limit of 100.
    ASSERT_GT(size, 1000u);
    WriteFile(dir_ / "in.csv", route.input());
    const std::string old = "the old output, kept byte for byte\n";
    WriteFile(dir_ / "out.xml", old);
    const ConvertJob job = Job(route);

    // For a document of 2001 bytes the limits are 100, 1000 and 2000; with the last, a single byte
    // does not fit.
    std::size_t limit = RLIM_INFINITY;
    switch (place) {
        case Place::Nowhere:
            break;
        case Place::FirstBuffer:
            limit = 100;
            break;
        case Place::Middle:
            limit = size / 2;
            break;
        case Place::LastByte:
            limit = size - 1;
            break;
    }
    const std::size_t threads = Threads();
    std::vector<test::Shown> shown;
    {
        // The limits end with this block, so the checks below run without them. The optional lets
        // the processors be restricted in some cases only, and builds the object in place since it
        // cannot be copied.
        std::optional<OnTwoProcessors> two;
        if (processors == Processors::Two) {
            ASSERT_TRUE(two.emplace().ok());
        }
        FileSizeLimit small(limit);
        ASSERT_TRUE(small.ok());
        if (route.to_standard_output) {
            // Standard output is restored as soon as the run returns, before anything is checked
            // or reported.
            StandardOutputTo redirect(dir_ / "stdout.xml");
            shown = RunJob(job);
        } else {
            shown = RunJob(job);
        }
    }
    ASSERT_EQ(shown.size(), 1u);
    // A temporary file left behind would show up as an extra name.
    std::vector<std::string> names{"in.csv", "out.xml"};
    if (route.to_standard_output) names.push_back("stdout.xml");
    EXPECT_EQ(dir_.Names(), names);
    EXPECT_EQ(Threads(), threads);
    // A route that expects NotWritten goes on to the checks below even when no write fails.
    if (place == Place::Nowhere && route.outcome != Outcome::NotWritten) {
        // Nothing fails: the document of a run of its own.
        EXPECT_EQ(shown[0].outcome, Outcome::Completed) << shown[0].text;
        EXPECT_EQ(ReadFile(dir_ / (route.to_standard_output ? "stdout.xml" : "out.xml")), document);
        return;
    }
    EXPECT_EQ(shown[0].outcome, route.outcome) << shown[0].text;
    if (route.outcome == Outcome::OutputUnwritable) {
        EXPECT_EQ(FirstLine(shown[0].text), msg::kOutputUnwritable) << shown[0].text;
        // The path must stand on a line of its own; for standard output that line is "-".
        EXPECT_NE(shown[0].text.find("\n" + job.xmlpass + "\n"), std::string::npos)
            << shown[0].text;
    } else {
        EXPECT_EQ(FirstLine(shown[0].text), msg::kNotWritten) << shown[0].text;
    }
    if (route.to_standard_output && route.outcome == Outcome::NotWritten) {
        // Nothing of a refused document reaches standard output.
        EXPECT_EQ(ReadFile(dir_ / "stdout.xml"), "");
    }
    // Checked for routes to standard output too: out.xml lies in the folder there as well and must
    // not be touched.
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), old);
}

// 16 routes, 4 places and 2 processor settings make 128 cases.
INSTANTIATE_TEST_SUITE_P(EveryRoute, RouteFailure,
                         testing::Combine(testing::ValuesIn(kRoutes),
                                          testing::Values(Place::Nowhere, Place::FirstBuffer,
                                                          Place::Middle, Place::LastByte),
                                          testing::Values(Processors::All, Processors::Two)),
                         [](const auto& p) {
                             // Gives names such as small_Middle_TwoCpus. They must be unique and
                             // hold only letters, digits and underscores, so a new route's name
                             // has to keep to that.
                             std::ostringstream name;
                             name << std::get<0>(p.param).name << '_' << std::get<1>(p.param) << '_'
                                  << std::get<2>(p.param);
                             return name.str();
                         });

}  // namespace
}  // namespace tavren
