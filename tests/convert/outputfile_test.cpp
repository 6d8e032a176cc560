// SPDX-License-Identifier: MIT
// The output file under failing system calls, links that point nowhere, a name
// that changes while it is located, the mode bits of a replaced file and a
// signal while a temporary file is named: whole runs through ConvertZuXML, the
// calls made to fail through the output file's table of calls.
#include "convert/output/outputfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "convert/convertzuxml.h"
#include "convert/output/outputcalls.h"
#include "convert/systemreason.h"
#include "tests/support/files.h"
#include "tests/support/namedtemporary.h"
#include "tests/support/runs.h"

namespace tavren {
namespace {

namespace fs = std::filesystem;
using test::ConvertRun;
using test::ReadFile;
using test::RunJob;
using test::Shown;
using test::WriteFile;

// Puts the system's calls back into the table when the test ends, whatever it
// changed.
class CallsRestored {
  public:
    CallsRestored() = default;
    ~CallsRestored() { Calls() = SystemOutputCalls(); }
    CallsRestored(const CallsRestored&) = delete;
    CallsRestored& operator=(const CallsRestored&) = delete;
};

// Every call of one kind fails with EIO (a close closes all the same).
void FailAll(const char* call) {
    OutputCalls& c = Calls();
    const std::string name = call;
    if (name == "open") c.open = [](const char*, int, mode_t) { return errno = EIO, -1; };
    if (name == "openat") c.openat = [](int, const char*, int, mode_t) { return errno = EIO, -1; };
    if (name == "write") {
        c.write = [](int, const void*, std::size_t) -> ssize_t { return errno = EIO, -1; };
    }
    if (name == "fsync") c.fsync = [](int) { return errno = EIO, -1; };
    if (name == "close") c.close = [](int fd) { return ::close(fd), errno = EIO, -1; };
    if (name == "linkat") {
        c.linkat = [](int, const char*, int, const char*, int) { return errno = EIO, -1; };
    }
    if (name == "renameat") {
        c.renameat = [](int, const char*, int, const char*) { return errno = EIO, -1; };
    }
    if (name == "fchmod") c.fchmod = [](int, mode_t) { return errno = EIO, -1; };
    if (name == "fsetxattr") {
        c.fsetxattr = [](int, const char*, const void*, std::size_t, int) {
            return errno = EIO, -1;
        };
    }
}

const std::string kInput = "a,b\r\n1,2\r\n";
const std::string kOld = "<old/>\r\n";

// One system call of the output file's write failing, for an output that
// exists and one that does not, with the temporary file unnamed or named.
struct CallCase {
    const char* call;
    bool named;      // as on a file system without O_TMPFILE
    bool existing;   // an old output is there to be kept
    bool attribute;  // the old output carries a user attribute (to be copied)
};

std::string CallName(const CallCase& c) {
    return std::string(c.call) + (c.named ? "_named" : "_unnamed") +
           (c.existing ? "_replacing" : "_new");
}

void PrintTo(const CallCase& c, std::ostream* os) {
    *os << CallName(c);
}

class OutputCallFails : public ConvertRun, public testing::WithParamInterface<CallCase> {};

TEST_P(OutputCallFails, FailsTheRunAndKeepsTheOldOutput) {
    const CallCase& c = GetParam();
    const CallsRestored restored;
    WriteFile(dir_ / "in.csv", kInput);
    if (c.existing) WriteFile(dir_ / "out.xml", kOld);
    if (c.attribute && ::setxattr((dir_ / "out.xml").c_str(), "user.tavren", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    FailAll(c.call);
    if (c.named) test::WithoutUnnamedTemporary();

    const auto shown = RunJob(Job());

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::OutputUnwritable);
    EXPECT_EQ(shown[0].text, std::string(msg::kOutputUnwritable) + "\n" + Job().xmlpass + "\n" +
                                 SystemReason(EIO));
    if (c.existing) {
        EXPECT_EQ(ReadFile(dir_ / "out.xml"), kOld);
        EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", "out.xml"}));
    } else {
        EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, OutputCallFails,
    testing::Values(CallCase{"open", false, true, false}, CallCase{"open", false, false, false},
                    CallCase{"openat", false, true, false}, CallCase{"openat", true, true, false},
                    CallCase{"openat", true, false, false}, CallCase{"write", false, true, false},
                    CallCase{"write", true, true, false}, CallCase{"write", false, false, false},
                    CallCase{"fsync", false, true, false}, CallCase{"fsync", true, true, false},
                    CallCase{"fsync", true, false, false}, CallCase{"close", false, true, false},
                    CallCase{"close", true, true, false}, CallCase{"close", false, false, false},
                    CallCase{"linkat", false, true, false}, CallCase{"linkat", false, false, false},
                    CallCase{"renameat", false, true, false},
                    CallCase{"renameat", true, true, false},
                    CallCase{"renameat", true, false, false},
                    CallCase{"fchmod", false, true, false}, CallCase{"fchmod", true, true, false},
                    CallCase{"fsetxattr", false, true, true}),
    [](const auto& p) { return CallName(p.param); });

// An OUTPUT that is a link to a file that does not exist yet: the file appears
// at the link's end only with the whole document; a run that writes nothing
// leaves the link pointing nowhere.
struct DanglingCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // name -> target, in the folder
    const char* target = "target.xml";  // where the document goes, relative to the folder
    std::string input = kInput;
    bool strict = false;
    bool failing_write = false;
    bool named = false;
    Outcome outcome;
};

void PrintTo(const DanglingCase& c, std::ostream* os) {
    *os << c.what;
}

class ConvertThroughDanglingLink : public ConvertRun,
                                   public testing::WithParamInterface<DanglingCase> {};

TEST_P(ConvertThroughDanglingLink, MakesTheTargetOnlyWithTheWholeDocument) {
    const DanglingCase& c = GetParam();
    const CallsRestored restored;
    fs::create_directory(dir_ / "sub");
    WriteFile(dir_ / "in.csv", c.input);
    for (const auto& [name, target] : c.links) fs::create_symlink(target, dir_ / name);
    if (c.named) test::WithoutUnnamedTemporary();
    if (c.failing_write) FailAll("write");
    ConvertJob job = Job();
    job.strict = c.strict;

    const auto shown = RunJob(job);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, c.outcome) << shown[0].text;
    const fs::path target = dir_ / c.target;
    if (c.outcome == Outcome::Completed) {
        EXPECT_EQ(ReadFile(target).substr(0, 5), "<?xml");
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << c.target << " was made";
    }
    for (const auto& link : c.links) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / link.first))) << link.first;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
        names.push_back(e.path().lexically_relative(dir_.path()).string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"in.csv", "sub"};
    for (const auto& link : c.links) expected.emplace_back(link.first);
    if (c.outcome == Outcome::Completed) expected.emplace_back(c.target);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

const std::vector<std::pair<const char*, const char*>> kOneLink{{"out.xml", "target.xml"}};
const std::vector<std::pair<const char*, const char*>> kChain{{"out.xml", "sub/link.xml"},
                                                              {"sub/link.xml", "../target.xml"}};
const std::string kWarned = "a b\r\n1\r\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, ConvertThroughDanglingLink,
    testing::Values(
        DanglingCase{.what = "written", .links = kOneLink, .outcome = Outcome::Completed},
        DanglingCase{.what = "written_named",
                     .links = kOneLink,
                     .named = true,
                     .outcome = Outcome::Completed},
        DanglingCase{
            .what = "written_through_a_chain", .links = kChain, .outcome = Outcome::Completed},
        DanglingCase{.what = "strict_with_warnings",
                     .links = kOneLink,
                     .input = kWarned,
                     .strict = true,
                     .outcome = Outcome::NotWritten},
        DanglingCase{.what = "strict_with_warnings_named",
                     .links = kOneLink,
                     .input = kWarned,
                     .strict = true,
                     .named = true,
                     .outcome = Outcome::NotWritten},
        DanglingCase{.what = "strict_with_warnings_through_a_chain",
                     .links = kChain,
                     .input = kWarned,
                     .strict = true,
                     .outcome = Outcome::NotWritten},
        DanglingCase{.what = "write_failing",
                     .links = kOneLink,
                     .failing_write = true,
                     .outcome = Outcome::OutputUnwritable},
        DanglingCase{.what = "write_failing_named",
                     .links = kOneLink,
                     .failing_write = true,
                     .named = true,
                     .outcome = Outcome::OutputUnwritable},
        DanglingCase{.what = "input_failing",
                     .links = kOneLink,
                     .input = "a\r\n\x81\r\n",
                     .outcome = Outcome::InvalidInput}),
    [](const auto& p) { return std::string(p.param.what); });

// A dangling link that another user planted in a sticky folder anyone may
// write is not followed, as the kernel would not follow it.
TEST_F(ConvertRun, APlantedDanglingLinkInAStickyFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting a link of another user needs root";
    if (ReadFile("/proc/sys/fs/protected_symlinks") != "1\n") {
        GTEST_SKIP() << "fs.protected_symlinks is off on this system";
    }
    WriteFile(dir_ / "in.csv", kInput);
    fs::create_directory(dir_ / "sticky");
    ASSERT_EQ(::chmod((dir_ / "sticky").c_str(), 01777), 0);
    const fs::path link = dir_ / "sticky" / "out.xml";
    fs::create_symlink(dir_ / "planted.xml", link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    ConvertJob job = Job();
    job.xmlpass = link.string();

    const auto shown = RunJob(job);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, std::string(msg::kOutputUnwritable) + "\n" + link.string() + "\n" +
                                 SystemReason(EACCES));
    EXPECT_FALSE(fs::exists(dir_ / "planted.xml"));
}

// The name of the output leads to another file by the time it is located (a
// second run put its document in place meanwhile): it is looked for again, and
// what is replaced is what the name leads to, never a name the kernel gives a
// file that has gone.
struct SwapCase {
    const char* what;
    int swaps;  // how many opens of the output find it replaced just after
    Outcome outcome;
};

void PrintTo(const SwapCase& c, std::ostream* os) {
    *os << c.what;
}

class ConvertOutputReplacedMeanwhile : public ConvertRun,
                                       public testing::WithParamInterface<SwapCase> {};

std::atomic<int> g_swaps_left{0};
std::string g_swapped_path;

TEST_P(ConvertOutputReplacedMeanwhile, LocatesItAgain) {
    const CallsRestored restored;
    WriteFile(dir_ / "in.csv", kInput);
    WriteFile(dir_ / "out.xml", kOld);
    g_swapped_path = Job().xmlpass;
    g_swaps_left = GetParam().swaps;
    Calls().open = [](const char* path, int flags, mode_t mode) {
        const int fd = ::open(path, flags, mode);
        if (fd >= 0 && path == g_swapped_path && g_swaps_left > 0) {
            --g_swaps_left;
            const std::string newer = g_swapped_path + ".newer";
            WriteFile(newer, "<newer/>\r\n");
            std::rename(newer.c_str(), path);
        }
        return fd;
    };

    const auto shown = RunJob(Job());

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, GetParam().outcome) << shown[0].text;
    if (GetParam().outcome == Outcome::Completed) {
        EXPECT_EQ(ReadFile(dir_ / "out.xml").substr(0, 5), "<?xml");
    } else {
        EXPECT_EQ(shown[0].text, std::string(msg::kOutputUnwritable) + "\n" + Job().xmlpass + "\n" +
                                     SystemReason(ESTALE));
        EXPECT_EQ(ReadFile(dir_ / "out.xml"), "<newer/>\r\n");
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", "out.xml"}));
}

INSTANTIATE_TEST_SUITE_P(Swaps, ConvertOutputReplacedMeanwhile,
                         testing::Values(SwapCase{"once", 1, Outcome::Completed},
                                         SwapCase{"three_times", 3, Outcome::Completed},
                                         SwapCase{"every_time", 1000, Outcome::OutputUnwritable}),
                         [](const auto& p) { return std::string(p.param.what); });

// The set-user-ID, set-group-ID and sticky bits of a replaced output stay, as
// its other permission bits do (writing takes the first two off a file unless
// the writer may keep them). Run as an ordinary user, too.
struct ModeCase {
    const char* what;
    mode_t mode;
    bool named;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.what;
}

class ConvertModeBits : public ConvertRun, public testing::WithParamInterface<ModeCase> {};

TEST_P(ConvertModeBits, StayOnTheReplacedOutput) {
    const CallsRestored restored;
    WriteFile(dir_ / "in.csv", kInput);
    WriteFile(dir_ / "out.xml", kOld);
    ASSERT_EQ(::chmod((dir_ / "out.xml").c_str(), GetParam().mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat((dir_ / "out.xml").c_str(), &before), 0);
    if ((before.st_mode & 07777) != GetParam().mode) GTEST_SKIP() << "the system refused the bits";
    if (GetParam().named) test::WithoutUnnamedTemporary();

    ASSERT_EQ(RunJob(Job()).at(0).outcome, Outcome::Completed);

    struct stat after {};
    ASSERT_EQ(::stat((dir_ / "out.xml").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, GetParam().mode);
    EXPECT_EQ(ReadFile(dir_ / "out.xml").substr(0, 5), "<?xml");
}

INSTANTIATE_TEST_SUITE_P(Modes, ConvertModeBits,
                         testing::Values(ModeCase{"set_user_id", 04755, false},
                                         ModeCase{"set_group_id", 02755, false},
                                         ModeCase{"sticky", 01644, false},
                                         ModeCase{"all_three", 07755, false},
                                         ModeCase{"all_three_named", 07755, true}),
                         [](const auto& p) { return std::string(p.param.what); });

// A signal that ends the program while the named temporary file is being
// made, taken by another thread: the handler removes the name all the same.
// In a child process, whose handler ends it as a signal would.
struct NamingCase {
    const char* what;
    bool named;     // the name is made by openat (named), else by linkat
    bool existing;  // an old output is there (an unnamed file is then linked to a hidden name)
};

void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << c.what;
}

class SignalWhileNaming : public ConvertRun, public testing::WithParamInterface<NamingCase> {};

std::atomic<bool> g_handler_entered{false};
pthread_t g_other_thread;

extern "C" void EndingHandler(int) {
    g_handler_entered = true;
    RemovePendingTemporary();
    ::_exit(0);
}

// Sends the signal to the other thread once a name exists, and waits until
// its handler has begun.
void SignalTheOtherThread() {
    ::pthread_kill(g_other_thread, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!g_handler_entered && std::chrono::steady_clock::now() < deadline) {
    }
}

TEST_P(SignalWhileNaming, LeavesNoName) {
    WriteFile(dir_ / "in.csv", kInput);
    if (GetParam().existing) WriteFile(dir_ / "out.xml", kOld);
    const pid_t pid = ::fork();
    if (pid == 0) {
        struct sigaction end {};
        end.sa_handler = EndingHandler;
        ::sigemptyset(&end.sa_mask);
        ::sigaction(SIGTERM, &end, nullptr);
        std::atomic<bool> stop{false};
        std::thread other([&stop] {
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        g_other_thread = other.native_handle();
        Calls().openat = [](int dir, const char* path, int flags, mode_t mode) {
            const int fd = ::openat(dir, path, flags, mode);
            if (fd >= 0 && (flags & O_CREAT) != 0) SignalTheOtherThread();
            return fd;
        };
        Calls().linkat = [](int from_dir, const char* from, int to_dir, const char* to, int flags) {
            const int done = ::linkat(from_dir, from, to_dir, to, flags);
            if (done == 0 && to[0] == '.') SignalTheOtherThread();
            return done;
        };
        if (GetParam().named) test::WithoutUnnamedTemporary();
        RunJob(Job());
        stop = true;
        other.join();
        ::_exit(3);  // the signal never came
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the handler did not run";
    const std::vector<std::string> expected = GetParam().existing
                                                  ? std::vector<std::string>{"in.csv", "out.xml"}
                                                  : std::vector<std::string>{"in.csv"};
    EXPECT_EQ(dir_.Names(), expected);
    if (GetParam().existing) {
        EXPECT_EQ(ReadFile(dir_ / "out.xml"), kOld);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SignalWhileNaming,
                         testing::Values(NamingCase{"created_named", true, false},
                                         NamingCase{"created_named_replacing", true, true},
                                         NamingCase{"linked_from_unnamed", false, true}),
                         [](const auto& p) { return std::string(p.param.what); });

// What the window and tavren-convert set up for the signals that end a
// program: the named temporary file goes, and the program dies of the signal;
// a signal it was started with ignored stays ignored. In a child process.
struct EndSignalCase {
    const char* what;
    int signal;
    bool ignored;  // ignored before the handlers are set up
};

void PrintTo(const EndSignalCase& c, std::ostream* os) {
    *os << c.what;
}

class EndSignals : public ConvertRun, public testing::WithParamInterface<EndSignalCase> {};

TEST_P(EndSignals, RemoveTheNamedTemporaryFileAndEndTheProgram) {
    const EndSignalCase& c = GetParam();
    WriteFile(dir_ / "out.xml", kOld);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(c.signal, c.ignored ? SIG_IGN : SIG_DFL);
        RemoveTemporaryOnEndSignals();
        test::WithoutUnnamedTemporary();
        OutputFile out;
        if (!out.Open(Job().xmlpass) || !out.Write("<partial", 8)) ::_exit(3);
        ::raise(c.signal);
        out.Discard();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.ignored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"out.xml"}));
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), kOld);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignals,
                         testing::Values(EndSignalCase{"sigterm", SIGTERM, false},
                                         EndSignalCase{"sigint", SIGINT, false},
                                         EndSignalCase{"sighup", SIGHUP, false},
                                         EndSignalCase{"sigterm_ignored", SIGTERM, true},
                                         EndSignalCase{"sighup_ignored", SIGHUP, true}),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace tavren
