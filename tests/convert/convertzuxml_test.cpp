// SPDX-License-Identifier: MIT
// Whole runs on real files: the messages, their order, and that no failure
// touches an existing output.
#include "convert/convertzuxml.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/namedtemporary.h"
#include "tests/support/runs.h"

namespace tavren {
namespace {

namespace fs = std::filesystem;
using test::ConvertRun;
using test::DataFile;
using test::FileSizeLimit;
using test::FirstLine;
using test::LastLine;
using test::ReadFile;
using test::RunJob;
using test::Shown;
using test::TempDir;
using test::WriteFile;

TEST_F(ConvertRun, WritesTheDocumentAndReportsCompletionOnce) {
    fs::copy_file(DataFile("example.csv"), dir_ / "in.csv");
    // An output that exists already, so that the run has to replace content and not merely create
    // a file.
    WriteFile(dir_ / "out.xml", "old content that is longer than nothing");
    const auto shown = RunJob(Job());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, msg::kCompleted);
    EXPECT_EQ(shown[0].outcome, Outcome::Completed);
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), ReadFile(DataFile("example-header.xml")));
    // The folder holds the two known files and nothing else, so no temporary file was left behind.
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", "out.xml"}));
}

// An output that is the input file itself, by whatever path, is refused before
// anything is written: the input stays as it was and no other file appears.
struct SamePath {
    // Also the name of the test, through the last argument of the instantiation.
    const char* what;
    // Makes the folder's other names and returns the input and output paths.
    std::function<std::pair<fs::path, fs::path>(const fs::path& dir, int input_fd)> paths;
};

void PrintTo(const SamePath& c, std::ostream* os) {
    *os << c.what;
}

// Joins the parameter to the fixture that the plain tests use, so that both work with the same
// dir_ and Job().
class ConvertSameAsInput : public ConvertRun, public testing::WithParamInterface<SamePath> {};

TEST_P(ConvertSameAsInput, IsRefusedAndTheInputKept) {
    const fs::path in = dir_ / "in.csv";
    fs::copy_file(DataFile("example.csv"), in);
    const std::string input = ReadFile(in);
    // Stays open during the run for the case that names the input through /proc/self/fd; the other
    // cases ignore it.
    const int fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Called once in.csv exists, because several cases make a link to it.
    const auto [csv, xml] = GetParam().paths(dir_.path(), fd);
    // Taken after the case has made its links, so that they count as present before the run and
    // any further name shows up as a difference.
    const std::vector<std::string> names = dir_.Names();
    ConvertJob job = Job();
    job.csvpass = csv.string();
    job.xmlpass = xml.string();

    const auto shown = RunJob(job);
    ::close(fd);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::SameAsInput);
    // The second line is the output path as the job gave it, not the file it resolves to.
    EXPECT_EQ(shown[0].text, std::string(msg::kSameAsInput) + "\n" + job.xmlpass);
    EXPECT_EQ(ReadFile(in), input);
    EXPECT_EQ(dir_.Names(), names);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ConvertSameAsInput,
    testing::Values(
        SamePath{"same_path",
                 [](const fs::path& d, int) {
                     return std::pair{d / "in.csv", d / "in.csv"};
                 }},
        SamePath{"dot_and_dotdot",
                 [](const fs::path& d, int) {
                     // Joining paths does not simplify them, so for a folder /tmp/x the run is
                     // handed /tmp/x/./../x/in.csv.
                     return std::pair{d / "in.csv", d / "." / ".." / d.filename() / "in.csv"};
                 }},
        SamePath{"symbolic_link",
                 [](const fs::path& d, int) {
                     // The relative target is resolved from the link's folder, which is also the
                     // folder of in.csv.
                     fs::create_symlink("in.csv", d / "link.xml");
                     return std::pair{d / "in.csv", d / "link.xml"};
                 }},
        SamePath{"link_as_input",
                 [](const fs::path& d, int) {
                     fs::create_symlink("in.csv", d / "link.csv");
                     return std::pair{d / "link.csv", d / "in.csv"};
                 }},
        SamePath{"second_name_as_input",
                 [](const fs::path& d, int) {
                     // A hard link is a second name of the same file, with nothing to resolve:
                     // comparing resolved paths would see two different files.
                     fs::create_hard_link(d / "in.csv", d / "other.csv");
                     return std::pair{d / "other.csv", d / "in.csv"};
                 }},
        SamePath{"second_name_as_output",
                 [](const fs::path& d, int) {
                     // The same with the second name on the output side, where out.xml exists
                     // before the run and already is the input.
                     fs::create_hard_link(d / "in.csv", d / "out.xml");
                     return std::pair{d / "in.csv", d / "out.xml"};
                 }},
        SamePath{
            "proc_descriptor",
            [](const fs::path& d, int fd) {
                // The kernel resolves "self" to the process that opens the path, so this holds
                // because RunJob works in the test's own process, where fd is open.
                return std::pair{d / "in.csv", fs::path("/proc/self/fd/" + std::to_string(fd))};
            }}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(ConvertRun, ASecondShorterInputLeavesNothingOfTheFirst) {
    fs::copy_file(DataFile("example.csv"), dir_ / "in.csv");
    ASSERT_EQ(RunJob(Job()).at(0).outcome, Outcome::Completed);
    // Two lines, the last without a line end. It must still count as a line and give its value.
    WriteFile(dir_ / "in.csv", "k\r\nv");
    ASSERT_EQ(RunJob(Job()).at(0).outcome, Outcome::Completed);
    // The whole document is compared, so a tail left over from the longer first one would be
    // found.
    EXPECT_EQ(ReadFile(dir_ / "out.xml"),
              test::Crlf({R"(<?xml version= "1.0" encoding="shift-jis" standalone="no"?>)", "",
                          "<root>", "", "<line>", "     <k>v</k>", "</line>", "", "</root>"}));
}

// A job made wrong in one or more ways before any file is read or written.
struct Precondition {
    const char* what;
    std::function<void(ConvertJob&)> change;
    Outcome outcome;
    std::string_view text;
};

void PrintTo(const Precondition& c, std::ostream* os) {
    *os << c.what;
}

class ConvertPrecondition : public ConvertRun, public testing::WithParamInterface<Precondition> {};

// The folder is empty from the start, without even an input. The message expected therefore has to
// come before the input is opened, or an unreadable input would be reported instead.
TEST_P(ConvertPrecondition, ShowsOneMessageAndTouchesNoFile) {
    ConvertJob job = Job();
    GetParam().change(job);
    const auto shown = RunJob(job);
    ASSERT_EQ(shown.size(), 1u);
    // The full text is compared here, not its first line: these messages carry no path or reason
    // after them.
    EXPECT_EQ(shown[0].text, GetParam().text);
    EXPECT_EQ(shown[0].outcome, GetParam().outcome);
    // Neither the output nor a temporary file may have been made.
    EXPECT_TRUE(dir_.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Order, ConvertPrecondition,
    testing::Values(Precondition{"no_input_path", [](ConvertJob& j) { j.csvpass.clear(); },
                                 Outcome::MissingPath, msg::kMissingPath},
                    Precondition{"no_output_path", [](ConvertJob& j) { j.xmlpass.clear(); },
                                 Outcome::MissingPath, msg::kMissingPath},
                    Precondition{"paths_before_names",
                                 [](ConvertJob& j) {
                                     // Breaks both rules at once, paths and tag names, and the
                                     // message about the paths has to win.
                                     j = ConvertJob{};
                                     j.roottag.clear();
                                     j.linetag.clear();
                                 },
                                 Outcome::MissingPath, msg::kMissingPath},
                    Precondition{"no_roottag", [](ConvertJob& j) { j.roottag.clear(); },
                                 Outcome::MissingTag, msg::kMissingTag},
                    Precondition{"no_linetag", [](ConvertJob& j) { j.linetag.clear(); },
                                 Outcome::MissingTag, msg::kMissingTag},
                    // Names are tested before the input is opened: in.csv does not exist here.
                    Precondition{"names_before_reading",
                                 [](ConvertJob& j) { j.roottag = "\xF0\x9F\x98\x80"; },
                                 Outcome::UnencodableName, msg::kUnencodableName},
                    Precondition{"missing_name_before_unencodable",
                                 [](ConvertJob& j) {
                                     // One tag is empty and the other cannot be encoded; the empty
                                     // one is reported. Both tags are thus tested for being empty
                                     // before either is tested for its characters.
                                     j.roottag.clear();
                                     j.linetag = "\xE2\x82\xAC";
                                 },
                                 Outcome::MissingTag, msg::kMissingTag}),
    [](const auto& p) { return std::string(p.param.what); });

// A run that gets past the first tests and fails on the input, the names or the output.
struct Failure {
    const char* what;
    // Prepares the folder and the job; the output file out.xml already exists.
    std::function<void(const TempDir&, ConvertJob&)> setup;
    Outcome outcome;
    std::string_view text;
    // Left empty, the last line of the message is not tested.
    std::string_view reason = {};  // the system's reason on the last line, where there is one
};

void PrintTo(const Failure& c, std::ostream* os) {
    *os << c.what;
}

class ConvertFailure : public ConvertRun, public testing::WithParamInterface<Failure> {};

TEST_P(ConvertFailure, LeavesTheExistingOutputAsItWas) {
    // Holds bytes that are not plain ASCII, so that a conversion of the old content would show as
    // well as its loss.
    const std::string old = "<old>\r\n\x88\x9F</old>\r\n";
    WriteFile(dir_ / "out.xml", old);
    ConvertJob job = Job();
    // Runs after out.xml is written and may change both the folder and the job.
    GetParam().setup(dir_, job);
    // Includes what the case itself created, such as sub.xml or loop.xml, so that only changes
    // made by the run count.
    const auto before = dir_.Names();

    const auto shown = RunJob(job);
    ASSERT_EQ(shown.size(), 1u);
    // Just the first line is fixed for all cases; further lines may follow it, such as the reason
    // compared below.
    EXPECT_EQ(FirstLine(shown[0].text), GetParam().text) << shown[0].text;
    EXPECT_EQ(shown[0].outcome, GetParam().outcome);
    if (!GetParam().reason.empty()) {
        EXPECT_EQ(LastLine(shown[0].text), GetParam().reason);
    }
    // Cases that point the job at another output still check that out.xml beside it was left
    // alone.
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), old);
    EXPECT_EQ(dir_.Names(), before);  // no temporary file left behind
}

void Write(const TempDir& d, const char* name, const std::string& bytes) {
    WriteFile(d / name, bytes);
}

// Gives n lines, each with its line end, so Lines(202) has exactly 202 lines and no unfinished one
// after them.
std::string Lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "a,b\r\n";
    return s;
}

// The limit on lines is met closely: 202 are refused here, while the inputs of 201 lines in the
// disk tests further down get past it. In the case that ends inside a code, 0x88 opens a two-byte
// Shift JIS code and the file stops there. The Japanese reasons tell apart the system errors
// behind one and the same first line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertFailure,
    testing::Values(
        Failure{"input_missing", [](const TempDir&, ConvertJob&) {}, Outcome::InputUnreadable,
                msg::kInputUnreadable, "ファイルまたはフォルダーがありません。"},
        Failure{"input_is_a_folder",
                [](const TempDir& d, ConvertJob&) { fs::create_directory(d / "in.csv"); },
                Outcome::InputUnreadable, msg::kInputUnreadable, "フォルダーです。"},
        Failure{"input_too_long",
                [](const TempDir& d, ConvertJob&) { Write(d, "in.csv", Lines(202)); },
                Outcome::TooManyLines, msg::kTooManyLines},
        Failure{"input_not_shift_jis",
                [](const TempDir& d, ConvertJob&) { Write(d, "in.csv", "a\r\nb\x80\r\n"); },
                Outcome::InvalidInput, msg::kInvalidInput},
        Failure{"input_ends_inside_a_code",
                [](const TempDir& d, ConvertJob&) { Write(d, "in.csv", "a,\x88"); },
                Outcome::InvalidInput, msg::kInvalidInput},
        Failure{"linetag_unencodable",
                [](const TempDir& d, ConvertJob& j) {
                    // A sound input in this and the following cases leaves the name or the output
                    // as the only cause of failure.
                    Write(d, "in.csv", "a\r\n1");
                    j.linetag = "\xE2\x82\xAC";
                },
                Outcome::UnencodableName, msg::kUnencodableName},
        Failure{"stylesheet_unencodable",
                [](const TempDir& d, ConvertJob& j) {
                    Write(d, "in.csv", "a\r\n1");
                    // The stylesheet's name counts only when the reference to it is written; a
                    // later test has the same name pass without this flag.
                    j.xslt = true;
                    j.xslpass = "\xF0\x9F\x98\x80.xsl";
                },
                Outcome::UnencodableName, msg::kUnencodableName},
        Failure{"output_folder_missing",
                [](const TempDir& d, ConvertJob& j) {
                    Write(d, "in.csv", "a\r\n1");
                    // The folder of the output has to exist: the run does not create it.
                    j.xmlpass = (d / "nowhere" / "out.xml").string();
                },
                Outcome::OutputUnwritable, msg::kOutputUnwritable,
                "ファイルまたはフォルダーがありません。"},
        Failure{"output_is_a_folder",
                [](const TempDir& d, ConvertJob& j) {
                    Write(d, "in.csv", "a\r\n1");
                    fs::create_directory(d / "sub.xml");
                    j.xmlpass = (d / "sub.xml").string();
                },
                Outcome::OutputUnwritable, msg::kOutputUnwritable, "フォルダーです。"},
        Failure{"output_below_a_file",
                [](const TempDir& d, ConvertJob& j) {
                    Write(d, "in.csv", "a\r\n1");
                    // Uses the input, a plain file, as if it were a folder on the way to the
                    // output.
                    j.xmlpass = (d / "in.csv" / "out.xml").string();
                },
                Outcome::OutputUnwritable, msg::kOutputUnwritable,
                "パスの途中にフォルダーでないものがあります。"},
        Failure{"output_name_too_long",
                [](const TempDir& d, ConvertJob& j) {
                    Write(d, "in.csv", "a\r\n1");
                    // 252 letters and ".xml" make 256 bytes, one more than the 255 that a Linux
                    // file name may have.
                    j.xmlpass = (d.path() / (std::string(252, 'n') + ".xml")).string();
                },
                Outcome::OutputUnwritable, msg::kOutputUnwritable, "ファイル名が長すぎます。"},
        Failure{"output_link_loop",
                [](const TempDir& d, ConvertJob& j) {
                    Write(d, "in.csv", "a\r\n1");
                    // A link that names itself: following it never arrives at a file, and the
                    // kernel gives up after a fixed number of steps.
                    fs::create_symlink("loop.xml", d / "loop.xml");
                    j.xmlpass = (d / "loop.xml").string();
                },
                Outcome::OutputUnwritable, msg::kOutputUnwritable,
                "シンボリックリンクをたどる回数が多すぎます。"}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(ConvertRun, UnencodableStylesheetIsIgnoredWhenNotWritten) {
    WriteFile(dir_ / "in.csv", "a\r\n1");
    ConvertJob job = Job();
    // The name that fails the run in the table above, here with the stylesheet left off.
    job.xslpass = "\xF0\x9F\x98\x80.xsl";
    EXPECT_EQ(RunJob(job).at(0).outcome, Outcome::Completed);
}

TEST_F(ConvertRun, InvalidInputNamesTheLineAsAPersonCounts) {
    WriteFile(dir_ / "in.csv", "a\r\nb\r\n\xFF");
    const auto shown = RunJob(Job());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("3行目"), std::string::npos) << shown[0].text;
}

// Without permission, as an ordinary user (root passes every permission test).
class ConvertPermission : public ConvertRun {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running. The effective user is asked, as it is
        // the one that the kernel's permission tests go by.
        if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    }
};

TEST_F(ConvertPermission, UnreadableInput) {
    WriteFile(dir_ / "in.csv", "a\r\n1");
    // The file still exists and the folder can still be searched, so only opening it fails, which
    // gives a different reason from a missing file.
    fs::permissions(dir_ / "in.csv", fs::perms::none);
    const auto shown = RunJob(Job());
    EXPECT_EQ(shown.at(0).outcome, Outcome::InputUnreadable);
    EXPECT_EQ(LastLine(shown.at(0).text), "アクセスが許可されていません。");
}

TEST_F(ConvertPermission, ReadOnlyOutputKeepsItsContent) {
    WriteFile(dir_ / "in.csv", "a\r\n1");
    WriteFile(dir_ / "out.xml", "old");
    // Replacing a file by a rename needs rights on the folder alone, which this user has. The run
    // must therefore heed the old file's own permission to refuse here.
    fs::permissions(dir_ / "out.xml", fs::perms::owner_read);
    EXPECT_EQ(RunJob(Job()).at(0).outcome, Outcome::OutputUnwritable);
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), "old");
}

TEST_F(ConvertPermission, AReadOnlyFileBehindALinkIsRefusedWithTheReason) {
    WriteFile(dir_ / "in.csv", "a\r\n1");
    WriteFile(dir_ / "real.xml", "old");
    // The file behind the link is the one that is read-only. A link has no permission bits of its
    // own that would count.
    fs::permissions(dir_ / "real.xml", fs::perms::owner_read);
    fs::create_symlink("real.xml", dir_ / "out.xml");
    const auto shown = RunJob(Job());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::OutputUnwritable);
    // The path shown is out.xml, as the job named it, although the refusal comes from real.xml.
    EXPECT_EQ(shown[0].text, std::string(msg::kOutputUnwritable) + "\n" + Job().xmlpass +
                                 "\nアクセスが許可されていません。");
    EXPECT_EQ(ReadFile(dir_ / "real.xml"), "old");
    // symlink_status looks at the link itself; status would follow it and see a regular file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "out.xml")));
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", "out.xml", "real.xml"}));
}

TEST_F(ConvertRun, AWriteFailingMidwayLeavesTheOldOutput) {
    // A file size limit makes the disk "full" after 64 KB of the document.
    std::string big;
    big += "v\r\n";
    // With the first line this makes 201 lines and 400,403 bytes, far over the limit of 65,536, so
    // the writing is sure to stop midway.
    for (int i = 0; i < 200; ++i) big += std::string(2000, 'x') + "\r\n";
    WriteFile(dir_ / "in.csv", big);
    WriteFile(dir_ / "out.xml", "old");

    // Declared outside the block so that the messages outlive the limit.
    std::vector<Shown> shown;
    {
        // Holds for this block only, and starts after in.csv is written, as that file is itself
        // larger than the limit.
        const FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        shown = RunJob(Job());
    }

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::OutputUnwritable);
    EXPECT_EQ(FirstLine(shown[0].text), msg::kOutputUnwritable);
    EXPECT_EQ(LastLine(shown[0].text), "ファイルが大きすぎます。");
    // The old text is whole although part of the new document had been written: that part went
    // somewhere other than out.xml.
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), "old");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", "out.xml"}));
}

TEST_F(ConvertRun, StrictWithWarningsTellsThemWhenTheDiskFillsMidway) {
    // As above, with a name that is not an XML name: the warnings are told,
    // not the full disk that the writing met first.
    std::string big = "a b\r\n";
    for (int i = 0; i < 200; ++i) big += std::string(2000, 'x') + "\r\n";
    WriteFile(dir_ / "in.csv", big);
    WriteFile(dir_ / "out.xml", "old");
    ConvertJob job = Job();
    // With strict set, a warning alone is enough to keep the document from being written.
    job.strict = true;

    std::vector<Shown> shown;
    {
        const FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        shown = RunJob(job);
    }

    ASSERT_EQ(shown.size(), 1u);
    // NotWritten, where the same size and limit without strict and without warnings give
    // OutputUnwritable.
    EXPECT_EQ(shown[0].outcome, Outcome::NotWritten);
    EXPECT_EQ(FirstLine(shown[0].text), msg::kNotWritten);
    EXPECT_EQ(ReadFile(dir_ / "out.xml"), "old");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", "out.xml"}));
}

TEST_F(ConvertRun, StrictWritesIntoAPipeOnlyADocumentWithoutWarnings) {
    // A pipe is written as it stands: with warnings nothing may reach it.
    const fs::path pipe = dir_ / "out.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Runs one strict conversion into the pipe, leaves its messages in shown and returns all the
    // bytes that came out at the other end.
    auto through_pipe = [&](const std::string& input, std::vector<Shown>& shown) {
        WriteFile(dir_ / "in.csv", input);
        std::string received;
        // Opening a pipe to write waits for a reader, so the reading has to happen in a thread
        // beside the run.
        std::thread reader([&] {
            const int fd = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            char buf[4096];
            ssize_t n = 0;
            // read returns 0 once the last writer has closed the pipe, which is how the reader
            // knows the end of the document.
            while ((n = ::read(fd, buf, sizeof buf)) > 0)
                received.append(buf, static_cast<std::size_t>(n));
            ::close(fd);
        });
        ConvertJob job = Job();
        job.strict = true;
        shown = RunJob(job);
        // Lets the reader end should the run not have opened the pipe.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        // The thread fills received, which may be looked at only after the join.
        reader.join();
        return received;
    };
    std::vector<Shown> shown;
    // A space makes "a b" unfit as an XML name, which is a warning. The pipe must stay empty,
    // since bytes sent into it could not be taken back.
    EXPECT_EQ(through_pipe("a b\r\n1", shown), "");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::NotWritten);

    fs::copy_file(DataFile("example.csv"), dir_ / "example.csv");
    // The same strict setting with an input that gives no warnings: the full document arrives.
    EXPECT_EQ(through_pipe(ReadFile(dir_ / "example.csv"), shown),
              ReadFile(DataFile("example-header.xml")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::Completed);
}

TEST_F(ConvertRun, ANewOutputGetsTheModeOfANewFile) {
    WriteFile(dir_ / "in.csv", "a\r\n1");
    // The mask belongs to the whole process, so it is put back straight after the run, before any
    // check can leave the test.
    const mode_t saved = ::umask(027);
    const auto shown = RunJob(Job());
    ::umask(saved);
    ASSERT_EQ(shown.at(0).outcome, Outcome::Completed);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "out.xml").c_str(), &st), 0);
    // A new file asks for 0666, and the mask 027 takes away 0026 of it, leaving 0640. The 07777
    // drops the file type from the mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ConvertRun, AReplacedOutputKeepsItsPermissionBits) {
    WriteFile(dir_ / "in.csv", "a\r\n1");
    WriteFile(dir_ / "out.xml", "old");
    // A mode that a new file does not get from the usual masks, so finding it afterwards shows
    // that it was taken over from the old file. chmod sets it exactly, whatever the mask is.
    ASSERT_EQ(::chmod((dir_ / "out.xml").c_str(), 0604), 0);
    ASSERT_EQ(RunJob(Job()).at(0).outcome, Outcome::Completed);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "out.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_F(ConvertRun, ADeviceIsWrittenAsItStands) {
    // A device cannot be replaced by a file: /dev/null takes the document,
    // /dev/full reports a full disk.
    WriteFile(dir_ / "in.csv", "a\r\n1");
    ConvertJob job = Job();
    job.xmlpass = "/dev/null";
    EXPECT_EQ(RunJob(job).at(0).outcome, Outcome::Completed);
    // Linux gives "no space left" for each write to this device, which makes the error of a full
    // disk without filling one.
    job.xmlpass = "/dev/full";
    const auto shown = RunJob(job);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::OutputUnwritable);
    EXPECT_EQ(FirstLine(shown[0].text), msg::kOutputUnwritable);
    EXPECT_EQ(LastLine(shown[0].text), "ディスクに空きがありません。");
}

TEST_F(ConvertRun, ALinkedOutputWritesTheFileItPointsTo) {
    // out.xml -> sub/link.xml -> ../real.xml (relative links, resolved per folder)
    WriteFile(dir_ / "in.csv", "a\r\n1");
    fs::create_directory(dir_ / "sub");
    WriteFile(dir_ / "real.xml", "old");
    // Read from sub, the folder of this link, "../real.xml" is the file made above. Read from the
    // folder of out.xml it would point outside the temporary folder.
    fs::create_symlink("../real.xml", dir_ / "sub" / "link.xml");
    fs::create_symlink("sub/link.xml", dir_ / "out.xml");
    ASSERT_EQ(RunJob(Job()).at(0).outcome, Outcome::Completed);
    // Both links must still be links: a rename onto out.xml itself would have put a regular file
    // in place of the first.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "out.xml")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "sub" / "link.xml")));
    EXPECT_EQ(ReadFile(dir_ / "real.xml").substr(0, 5), "<?xml");
    // Names the top folder's entries: no temporary file is left beside real.xml.
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", "out.xml", "real.xml", "sub"}));
}

// A link that another user planted in a sticky, world-writable folder (as in
// /tmp) is not followed where the kernel protects such links: the run is
// refused as a shell's write through the same link is, and the file that the
// link names is untouched.
TEST_F(ConvertRun, APlantedLinkInAStickyFolderIsRefusedAsTheKernelRefusesIt) {
    // Giving the link to another user with lchown is what needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "planting a link of another user needs root";
    // The file holds "1" and a line end when the kernel's protection is on; with it off the kernel
    // would follow the link, and there would be no refusal to test.
    if (ReadFile("/proc/sys/fs/protected_symlinks") != "1\n") {
        GTEST_SKIP() << "fs.protected_symlinks is off on this system";
    }
    WriteFile(dir_ / "in.csv", "a\r\n1");
    WriteFile(dir_ / "secret", "root only");
    ASSERT_EQ(::chmod((dir_ / "secret").c_str(), 0600), 0);
    fs::create_directory(dir_ / "sticky");
    // 01777 is sticky and writable by all. The protection applies to links in folders with both
    // properties.
    ASSERT_EQ(::chmod((dir_ / "sticky").c_str(), 01777), 0);
    const fs::path link = dir_ / "sticky" / "out.xml";
    // An absolute target, as the link lies one folder below the file it names.
    fs::create_symlink(dir_ / "secret", link);
    // lchown changes the link; chown would follow it and give away the secret file. The link's
    // owner now differs both from the user running and from the folder's owner, and that is when
    // the kernel refuses to follow it.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);  // planted by nobody
    ConvertJob job = Job();
    job.xmlpass = link.string();

    const auto shown = RunJob(job);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::OutputUnwritable);
    // The path told is the link's, so the message does not show where it leads.
    EXPECT_EQ(shown[0].text, std::string(msg::kOutputUnwritable) + "\n" + link.string() +
                                 "\nアクセスが許可されていません。");
    EXPECT_EQ(ReadFile(dir_ / "secret"), "root only");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", "secret", "sticky"}));
}

// /proc gives the size of a descriptor's link as 64 whatever the length of the
// path it leads to: only the kernel's answer says how long that path is.
TEST_F(ConvertRun, ALinkThroughProcToALongPathReplacesTheFileItLeadsTo) {
    WriteFile(dir_ / "in.csv", "a\r\n1");
    // The folder's name alone has 100 bytes, so a target cut off at 64 bytes could not be the
    // right path.
    const fs::path deep = dir_.path() / std::string(100, 'd');
    fs::create_directory(deep);
    WriteFile(deep / "real.xml", "old");
    // Must stay open until the run is over, as the link leads through this descriptor's entry in
    // /proc.
    const int fd = ::open((deep / "real.xml").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fs::create_symlink("/proc/self/fd/" + std::to_string(fd), dir_ / "out.xml");
    const auto shown = RunJob(Job());
    ::close(fd);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::Completed) << shown[0].text;
    // The new document is found under the long path, so the file there was replaced and not one at
    // some shortened path.
    EXPECT_EQ(ReadFile(deep / "real.xml").substr(0, 5), "<?xml");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "out.xml")));
    EXPECT_EQ(fs::directory_iterator(deep)->path().filename(), "real.xml");
}

// Output names as long as a folder allows: kanji (three bytes each) and
// letters up to `bytes`, ending in ".xml".
std::string LongName(std::size_t bytes) {
    // The result has exactly `bytes` bytes, which must be at least 4, as the subtraction below is
    // unsigned. The loop leaves room for the next kanji (3) and the ending (4). For 255 it stops
    // at 249 bytes, two letters bring it to 251, and ".xml" makes 255. For 248 it stops at 243 and
    // adds one letter.
    std::string name;
    while (name.size() + 3 + 4 <= bytes) name += "\xE6\xBC\xA2";  // 漢
    name.append(bytes - 4 - name.size(), 'a');
    return name + ".xml";
}

// The sizes are in bytes, as the file system's limit is, and not in characters.
struct LongNameCase {
    const char* what;
    std::size_t bytes;
    bool replacing;  // an output of that name exists already
    bool named;      // as on a file system without O_TMPFILE
};

void PrintTo(const LongNameCase& c, std::ostream* os) {
    *os << c.what;
}

class ConvertLongName : public ConvertRun, public testing::WithParamInterface<LongNameCase> {
  protected:
    // The table of calls outlives a single test, so the system's own are put back here. TearDown
    // also runs when a check has ended the test early, which keeps the change from reaching later
    // tests.
    void TearDown() override { Calls() = SystemOutputCalls(); }
};

TEST_P(ConvertLongName, IsWrittenAndLeavesNothingElse) {
    const LongNameCase& c = GetParam();
    const std::string name = LongName(c.bytes);
    // Checks the helper itself: a name of another length would not test the limit.
    ASSERT_EQ(name.size(), c.bytes);
    WriteFile(dir_ / "in.csv", "a\r\n1");
    if (c.replacing) WriteFile(dir_ / name.c_str(), "old");
    // Has to come before the run, which then works with a temporary file that has a name.
    if (c.named) test::WithoutUnnamedTemporary();
    ConvertJob job = Job();
    job.xmlpass = (dir_.path() / name).string();
    const auto shown = RunJob(job);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].outcome, Outcome::Completed) << shown[0].text;
    EXPECT_EQ(ReadFile(dir_ / name.c_str()).substr(0, 5), "<?xml");
    // With a named temporary file this also shows that it was renamed or removed in the end.
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", name}));
}

// A name of 255 bytes is full, and one of 248 has 7 bytes to spare: a temporary name made by
// adding to the output's name would fail at the first and could fail at the second.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ConvertLongName,
    testing::Values(LongNameCase{"new_248", 248, false, false},
                    LongNameCase{"new_255", 255, false, false},
                    LongNameCase{"replacing_248", 248, true, false},
                    LongNameCase{"replacing_255", 255, true, false},
                    LongNameCase{"new_255_named_temporary", 255, false, true},
                    LongNameCase{"replacing_248_named_temporary", 248, true, true},
                    LongNameCase{"replacing_255_named_temporary", 255, true, true}),
    [](const auto& p) { return std::string(p.param.what); });

// The value of one extended attribute, or "(none)".
std::string Attribute(const fs::path& file, const char* name) {
    std::string value(4096, '\0');
    const ssize_t n = ::getxattr(file.c_str(), name, value.data(), value.size());
    // Any failure gives "(none)": a missing attribute, but also a value of more than 4096 bytes.
    if (n < 0) return "(none)";
    // Cut to the length the kernel gave and not at the first zero byte, since an ACL contains
    // zeros.
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// A POSIX ACL in the form the kernel keeps it in "system.posix_acl_access":
// a version, then (tag, permissions, id) entries in the order of their tags.
std::string AclBytes(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    std::string bytes;
    // Appends the lowest byte first, whatever the machine's own order: the value 6 in two bytes
    // becomes 06 00.
    const auto put = [&bytes](std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(2, 4);  // version
    // Each entry takes 2 + 2 + 4 = 8 bytes, so the five entries of the test below and the version
    // make 44 bytes.
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return bytes;
}

// Tags of the entries. The undefined id stands in those that name no particular user.
constexpr std::uint32_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10,
                        kOther = 0x20, kUndefinedId = 0xFFFFFFFF;

// What a replaced file keeps, as root and (through the suite's ordinary-user
// run) as an ordinary user.
class ConvertAttributes : public ConvertRun {};

TEST_F(ConvertAttributes, AReplacedOutputKeepsItsAclAndExtendedAttributes) {
    WriteFile(dir_ / "in.csv", "a\r\n1");
    WriteFile(dir_ / "out.xml", "old");
    const fs::path out = dir_ / "out.xml";
    // group::r-- and user:daemon:rw- (mask rw-): the group may only read.
    const std::string acl = AclBytes({{kUserObj, 6, kUndefinedId},
                                      {kUser, 6, 1},
                                      {kGroupObj, 4, kUndefinedId},
                                      {kMask, 6, kUndefinedId},
                                      {kOther, 0, kUndefinedId}});
    // Not each file system keeps ACLs, so a refusal skips the test. With a mask the group bits of
    // the mode show the mask, rw-, and not the group's own r--: copying the mode alone would let
    // the group write.
    if (::setxattr(out.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "this file system takes no ACL: " << std::strerror(errno);
    }
    ASSERT_EQ(::setxattr(out.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
    // An attribute in "security." may not be set by an ordinary user, so it is set and later
    // looked for only as root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::setxattr(out.c_str(), "security.tavren", "label", 5, 0), 0);
    }
    // Read after the ACL is set, because setting it changes the mode bits too.
    struct stat before {};
    ASSERT_EQ(::stat(out.c_str(), &before), 0);

    ASSERT_EQ(RunJob(Job()).at(0).outcome, Outcome::Completed);
    EXPECT_EQ(ReadFile(out).substr(0, 5), "<?xml");
    // Compared byte for byte, which covers the group's r-- entry that the mode does not show.
    EXPECT_EQ(Attribute(out, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(out, "user.note"), "kept");
    if (root) {
        EXPECT_EQ(Attribute(out, "security.tavren"), "label");
    }
    struct stat after {};
    ASSERT_EQ(::stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", "out.xml"}));
}

// Runs the job in a child process as the user nobody, and returns what it showed.
Shown RunJobAsNobody(const ConvertJob& job) {
    int pipe_fds[2];
    // Trouble in the helper is given as Completed, which the calling test does not expect, so it
    // fails and prints the text.
    if (::pipe(pipe_fds) != 0) return {"pipe failed", Outcome::Completed};
    // A child is needed because a process that gives up root this way cannot take it back, and the
    // later tests still need it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        // The order counts: once setuid has given up root, the groups could no longer be changed.
        // Left in place, root's groups might grant access that nobody does not have.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const auto shown = RunJob(job);
        // The child leaves through _exit, which runs no destructors, so the test's objects are
        // cleaned up by the parent alone.
        if (shown.size() != 1) ::_exit(3);
        // One byte for the outcome and then the text, with no length: the end of the pipe ends the
        // text.
        const char outcome = static_cast<char>(shown[0].outcome);
        [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &outcome, 1);
        n = ::write(pipe_fds[1], shown[0].text.data(), shown[0].text.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string bytes;
    char buf[4096];
    ssize_t n;
    // Ends when no writer is left, which is why the parent has closed its own writing end. Reading
    // comes before waitpid, as a child with more text than the pipe holds would otherwise wait for
    // ever.
    while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0)
        bytes.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that was killed, gave up with code 2 or 3, or sent nothing has no result to pass on.
    // The test for empty bytes also guards the access to bytes[0] below.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.empty()) {
        return {"the child failed", Outcome::Completed};
    }
    return {bytes.substr(1), static_cast<Outcome>(bytes[0])};
}

class ConvertAsRoot : public ConvertRun {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    }
};

TEST_F(ConvertAsRoot, AReplacedOutputOfAnotherUserKeepsItsOwnerAndGroup) {
    WriteFile(dir_ / "in.csv", "a\r\n1");
    WriteFile(dir_ / "out.xml", "old");
    // A file newly made by root belongs to root, so the owner and group found afterwards must have
    // been carried over from the old file.
    ASSERT_EQ(::chown((dir_ / "out.xml").c_str(), 65534, 65534), 0);
    ASSERT_EQ(RunJob(Job()).at(0).outcome, Outcome::Completed);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "out.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(ReadFile(dir_ / "out.xml").substr(0, 5), "<?xml");
}

// An attribute that the person running may not set (a security attribute,
// for an ordinary user) fails the run rather than being dropped.
TEST_F(ConvertAsRoot, AnAttributeThatCannotBeCopiedFailsTheRun) {
    // Lets nobody create files in the folder, so that a missing right there is not what fails the
    // run.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    WriteFile(dir_ / "in.csv", "a\r\n1");
    const fs::path out = dir_ / "out.xml";
    WriteFile(out, "old");
    ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
    // The output is nobody's own and open to writing, which leaves the security attribute as the
    // one thing that this user cannot copy.
    ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::setxattr(out.c_str(), "security.tavren", "label", 5, 0), 0);

    const Shown shown = RunJobAsNobody(Job());
    EXPECT_EQ(shown.outcome, Outcome::OutputUnwritable) << shown.text;
    // The reason is "operation not permitted", which differs from the "access not permitted" of
    // the permission tests: it is setting the attribute that was refused, not opening a file.
    EXPECT_EQ(shown.text, std::string(msg::kOutputUnwritable) + "\n" + out.string() +
                              "\nこの操作は許可されていません。");
    EXPECT_EQ(ReadFile(out), "old");
    // The old file also keeps its label, and the folder check below shows that the unfinished
    // replacement is gone.
    EXPECT_EQ(Attribute(out, "security.tavren"), "label");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"in.csv", "out.xml"}));
}

}  // namespace
}  // namespace tavren
