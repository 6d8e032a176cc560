// SPDX-License-Identifier: MIT
// The file test, the process launcher and the Assistant viewer's failure
// reporting, on the real system.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <vector>

#include "platform/filetest.h"
#include "platform/helpviewer.h"
#include "platform/installpaths.h"
#include "platform/installsettings.h"
#include "platform/processlauncher.h"
#include "tests/support/eventloop.h"

namespace tavren {
namespace {

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits and underscores.
struct FileCase {
    const char* name;
    const char* path;  // below the temporary folder
    bool visible;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds the same small tree anew for each case, and the temporary folder removes it afterwards.
// It holds files with and without a leading dot, a folder that has the name of a file, and links
// to both kinds.
class StatFileTestTest : public ::testing::TestWithParam<FileCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QDir root(dir_.path());
        // mkpath() makes a folder of each part, so here MSINFO32.EXE is itself a folder, for the
        // case FolderOfTheName.
        ASSERT_TRUE(root.mkpath(QStringLiteral("folder/MSINFO32.EXE")));
        ASSERT_TRUE(root.mkpath(QStringLiteral(".hidden")));
        for (const char* file : {"MSINFO32.EXE", ".MSINFO32.EXE", ".hidden/MSINFO32.EXE"}) {
            QFile f(root.filePath(QString::fromLatin1(file)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("MSINFO32.EXE")),
                                root.filePath(QStringLiteral("link.exe"))));
        ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("folder")),
                                root.filePath(QStringLiteral("folderlink"))));
    }
    QTemporaryDir dir_;
};

TEST_P(StatFileTestTest, CountsOnlyVisibleOrdinaryFiles) {
    StatFileTest test;
    EXPECT_EQ(test.IsVisibleFile(dir_.filePath(QString::fromLatin1(GetParam().path))),
              GetParam().visible);
}

// Only the last part of the path decides on hidden: .MSINFO32.EXE is not visible,
// .hidden/MSINFO32.EXE is. Links count as what they point to, and a slash after a file's name
// makes the path fail.
INSTANTIATE_TEST_SUITE_P(
    Files, StatFileTestTest,
    ::testing::Values(FileCase{"OrdinaryFile", "MSINFO32.EXE", true},
                      FileCase{"HiddenFile", ".MSINFO32.EXE", false},
                      FileCase{"FileInHiddenFolder", ".hidden/MSINFO32.EXE", true},
                      FileCase{"FolderOfTheName", "folder/MSINFO32.EXE", false},
                      FileCase{"Missing", "nothing.exe", false},
                      FileCase{"LinkToFile", "link.exe", true},
                      FileCase{"LinkToFolder", "folderlink", false},
                      FileCase{"TrailingSlash", "MSINFO32.EXE/", false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StatFileTest, EmptyPathIsNoFile) {
    EXPECT_FALSE(StatFileTest().IsVisibleFile(QString()));
}

// Launch() returns the text of the failure, or no value once the program has started, so
// has_value() being true means here that nothing was started.
TEST(DetachedProcessLauncher, ReportsWhatCannotBeStarted) {
    DetachedProcessLauncher launcher;
    EXPECT_TRUE(launcher.Launch(QString()).has_value());
    const auto missing = launcher.Launch(QStringLiteral("/nonexistent/hardinfo"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->isEmpty());
    // The whole text is the program: no shell splits it into a command and its
    // argument.
    EXPECT_TRUE(launcher.Launch(QStringLiteral("/bin/true --version")).has_value());
}

TEST(DetachedProcessLauncher, StartsAProgram) {
    EXPECT_FALSE(DetachedProcessLauncher().Launch(QStringLiteral("/bin/true")).has_value());
}

// A viewer that cannot be started is told of by the return value, so no callback is passed. A
// process ID of 0 stands for no viewer started.
TEST(AssistantHelpViewer, ReportsAMissingViewer) {
    AssistantHelpViewer viewer(QStringLiteral("/nonexistent/assistant"));
    const auto failure =
        viewer.WinHelp(0, QStringLiteral("/tmp/tavren.qhc"), HELP_CONTENTS, {}, {});
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_EQ(viewer.LastProcessId(), 0);
}

// The program exists, so the refusal can only come from the command, and the process ID of 0 shows
// that it came before anything was started.
TEST(AssistantHelpViewer, RefusesAnUnknownCommand) {
    AssistantHelpViewer viewer(QStringLiteral("/bin/true"));
    EXPECT_TRUE(viewer.WinHelp(0, QStringLiteral("/tmp/tavren.qhc"), 1, {}, {}).has_value());
    EXPECT_EQ(viewer.LastProcessId(), 0);
}

// Macros rather than constants, so that the compiler can join them with the literals that follow
// in the expected texts.
#define GAVE_UP "ヘルプビューアー（Qt Assistant）がヘルプを開けずに終了しました。"
#define CRASHED "ヘルプビューアー（Qt Assistant）が異常終了しました。"

struct GaveUpCase {
    const char* name;
    qint64 elapsedMs;
    // When `crashed` is set, this is the number of the signal that ended the viewer: the row
    // Aborted passes SIGABRT and expects signal 6 in the text.
    int exitCode;
    bool crashed;
    const char* errorOutput;
    const char* expected;  // nullptr: nothing to tell
};

void PrintTo(const GaveUpCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewerGaveUpReasonTest : public ::testing::TestWithParam<GaveUpCase> {};

TEST_P(ViewerGaveUpReasonTest, TellsOnlyOfAnAtOnceFailure) {
    const GaveUpCase& c = GetParam();
    const auto reason = ViewerGaveUpReason(c.elapsedMs, c.exitCode, c.crashed, c.errorOutput);
    if (c.expected == nullptr) {
        EXPECT_EQ(reason, std::nullopt);
    } else {
        ASSERT_TRUE(reason.has_value());
        EXPECT_EQ(reason->toStdString(), c.expected);
    }
}

// The rows fix the rules of the text and of silence. The viewer's message is cut before its usage
// lines and trimmed, and follows the exit code or signal after a blank line. SIGTERM, SIGKILL,
// SIGINT and SIGHUP give no reason, nor does exit code 0. The time limit is inclusive: 10000 ms
// still gives a reason, 10001 ms does not.
INSTANTIATE_TEST_SUITE_P(
    Ends, ViewerGaveUpReasonTest,
    ::testing::Values(
        GaveUpCase{
            "MessageWithoutTheUsageAfterIt", 300, 255, false,
            "コレクションファイル '/x.qhc' が存在しません。\n\n\nUsage: assistant [Options]\n",
            GAVE_UP "\n終了コード: 255\n\nコレクションファイル '/x.qhc' が存在しません。"},
        GaveUpCase{"LeadingBlankLinesAndSpaces", 10, 1, false,
                   "\n\n  Cannot load sqlite database driver!  \nsecond\n",
                   GAVE_UP "\n終了コード: 1\n\nCannot load sqlite database driver!\nsecond"},
        GaveUpCase{"NothingWritten", 10, 1, false, "", GAVE_UP "\n終了コード: 1"},
        GaveUpCase{"Aborted", 10, SIGABRT, true,
                   "qt.qpa.plugin: Could not load the Qt platform plugin\n",
                   CRASHED "\nシグナル: 6\n\nqt.qpa.plugin: Could not load the Qt platform plugin"},
        GaveUpCase{"Segfault", 10, SIGSEGV, true, "", CRASHED "\nシグナル: 11"},
        GaveUpCase{"Terminated", 10, SIGTERM, true, "", nullptr},
        GaveUpCase{"Killed", 10, SIGKILL, true, "", nullptr},
        GaveUpCase{"Interrupted", 10, SIGINT, true, "", nullptr},
        GaveUpCase{"HungUp", 10, SIGHUP, true, "", nullptr},
        GaveUpCase{"AtTheBound", 10000, 2, false, "", GAVE_UP "\n終了コード: 2"},
        GaveUpCase{"EndedWell", 10, 0, false, "anything", nullptr},
        GaveUpCase{"FailedAfterTheBound", 10001, 1, false, "late", nullptr},
        GaveUpCase{"CrashedAfterTheBound", 60000, SIGSEGV, true, "", nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

// Only the first ten lines of a long message.
TEST(ViewerGaveUpReason, KeepsTheFirstTenLines) {
    QByteArray output;
    for (int i = 1; i <= 12; ++i) output += "line " + QByteArray::number(i) + "\n";
    const auto reason = ViewerGaveUpReason(0, 1, false, output);
    ASSERT_TRUE(reason.has_value());
    EXPECT_TRUE(reason->endsWith(QStringLiteral("\nline 10")));
}

// A stand-in for Assistant: a shell script run as the viewer's program.
class ScriptViewer {
  public:
    // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    explicit ScriptViewer(const QByteArray& body) {
        EXPECT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("assistant"));
        QFile script(path_);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body);
        // Closing writes out the buffer, and Linux refuses to run a file that is still open for
        // writing.
        script.close();
        // A newly written file is not executable, so the right to run it has to be added.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
    }
    const QString& path() const { return path_; }

  private:
    // Deleted together with the script and the files the script makes beside itself, so a
    // ScriptViewer must outlive the viewer that runs it. The tests declare it first for that.
    QTemporaryDir dir_;
    QString path_;
};

// Signal 0 sends nothing and only checks that the process exists. An ended process exists until
// its parent has collected its exit status, so the tests run the event loop while they wait for
// this. Any other error, such as a missing permission, does not count as gone.
bool Gone(qint64 pid) {
    errno = 0;
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

// The request returns while the viewer still runs; its reason arrives later.
TEST(AssistantHelpViewer, TellsWhyAViewerGaveUpAfterReturning) {
    // The script stays in its loop until the test makes the .go file beside it, so the viewer is
    // certain to be running during the first checks. Its second argument is the path of the
    // collection, which ends up in the expected reason.
    ScriptViewer script(
        "while [ ! -e \"$0.go\" ]; do sleep 0.05; done\n"
        "echo \"cannot open $2\" >&2; echo >&2; echo 'Usage: assistant' >&2; exit 3\n");
    AssistantHelpViewer viewer(script.path());
    std::vector<QString> reasons;
    const auto failure = viewer.WinHelp(0, QStringLiteral("/tmp/x.qhc"), HELP_CONTENTS, {},
                                        [&](const QString& reason) { reasons.push_back(reason); });
    ASSERT_EQ(failure, std::nullopt);
    const qint64 pid = viewer.LastProcessId();
    ASSERT_NE(pid, 0);
    EXPECT_FALSE(Gone(pid)) << "the request waited for the viewer";
    EXPECT_TRUE(reasons.empty());

    QFile go(script.path() + QStringLiteral(".go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    // The reason is delivered through the event loop, so the test has to run it. The 20 seconds
    // are only an upper limit.
    EXPECT_TRUE(test::PumpUntil([&] { return !reasons.empty(); }, 20000));
    ASSERT_EQ(reasons.size(), 1u);
    // The script writes its message, a blank line and a usage line. The last two are cut off,
    // leaving the exit code 3 and the message.
    EXPECT_EQ(reasons[0].toStdString(), GAVE_UP "\n終了コード: 3\n\ncannot open /tmp/x.qhc");
}

// One viewer at a time: a second request ends the viewer the first started,
// which is not reported as having given up, and the second runs on.
TEST(AssistantHelpViewer, ASecondRequestEndsTheFirstViewer) {
    // This script does not end by itself, so the first process can only go because of the second
    // request.
    ScriptViewer script("while :; do sleep 0.05; done\n");
    AssistantHelpViewer viewer(script.path());
    int reports = 0;
    const auto count = [&](const QString&) { ++reports; };
    ASSERT_EQ(viewer.WinHelp(0, QStringLiteral("/tmp/x.qhc"), HELP_CONTENTS, {}, count),
              std::nullopt);
    const qint64 first = viewer.LastProcessId();
    ASSERT_EQ(viewer.WinHelp(0, QStringLiteral("/tmp/x.qhc"), HELP_PARTIALKEY, {}, count),
              std::nullopt);
    const qint64 second = viewer.LastProcessId();
    EXPECT_NE(first, second);
    EXPECT_TRUE(test::PumpUntil([first] { return Gone(first); }, 20000));
    test::PumpUntil([] { return false; }, 200);  // the first one's end handled
    // Checked after the first viewer's end has been handled, so that handling it must not have
    // touched the second one either.
    EXPECT_FALSE(Gone(second));
    EXPECT_EQ(reports, 0);
    ::kill(static_cast<pid_t>(second), SIGTERM);
    // The script would run on after the test, so the test ends it. The pumping that follows lets
    // this end be handled while the viewer and the counter still exist.
    EXPECT_TRUE(test::PumpUntil([second] { return Gone(second); }, 20000));
    test::PumpUntil([] { return false; }, 200);
}

// A viewer that ends well is not reported. Its input and output are no pipes,
// so that it goes on once Tavren has ended: standard output is the null
// device, standard error a file without a name.
TEST(AssistantHelpViewer, ViewerThatEndsWellIsNotReportedAndHasNoPipes) {
    // In a command substitution $$ is still the process ID of the script itself, so readlink sees
    // the script's own descriptors, not the pipe that the substitution reads from. The line
    // written to standard error shows that output alone is not reported when the exit code is 0.
    ScriptViewer script(
        // The file loses its name once the viewer has started; the script
        // may look before that, so it waits for it (five seconds at most).
        "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1)\n"
        "for i in $(seq 100); do c=$(readlink /proc/$$/fd/2)\n"
        "  case \"$c\" in *' (deleted)') break;; esac; sleep 0.05; done\n"
        "printf '%s\\n' \"$a\" \"$b\" \"$c\" > \"$0.fds\"\n"
        "echo 'noise' >&2; exit 0\n");
    AssistantHelpViewer viewer(script.path());
    int reports = 0;
    ASSERT_EQ(viewer.WinHelp(0, QStringLiteral("/tmp/x.qhc"), HELP_PARTIALKEY, {},
                             [&](const QString&) { ++reports; }),
              std::nullopt);
    const qint64 pid = viewer.LastProcessId();
    EXPECT_TRUE(test::PumpUntil([pid] { return Gone(pid); }, 20000));
    // One more round, for the end of the process to be handled.
    test::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(reports, 0);

    // Read only after the process has gone, so the script has finished writing the three lines.
    QFile fds(script.path() + QStringLiteral(".fds"));
    ASSERT_TRUE(fds.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(fds.readAll()).split(QLatin1Char('\n'));
    // The line end after the third path gives a fourth, empty element, hence at least three.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].toStdString(), "/dev/null");
    EXPECT_EQ(lines[1].toStdString(), "/dev/null");
    // Linux adds this ending to the link of a descriptor whose file has lost its name. A pipe
    // would show as "pipe:" and a number, which the loop below rules out for each line.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" (deleted)"))) << lines[2].toStdString();
    for (const QString& line : lines) EXPECT_FALSE(line.startsWith(QStringLiteral("pipe:")));
}

struct PathCase {
    const char* name;
    const char* setting;
    const char* prefix;
    const char* expected;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class ResolveInstallPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResolveInstallPathTest, Resolves) {
    const PathCase& c = GetParam();
    EXPECT_EQ(ResolveInstallPath(QString::fromUtf8(c.setting), QString::fromUtf8(c.prefix)),
              QString::fromUtf8(c.expected));
}

// An absolute setting ignores the prefix, a relative one is joined to it and the result cleaned:
// "/build/bin/.." with "share/tavren/tavren.reg" gives /build/share/tavren/tavren.reg. Cleaning
// may also lead out of the prefix, as "../etc/tavren.reg" below /usr gives /etc/tavren.reg.
INSTANTIATE_TEST_SUITE_P(
    Settings, ResolveInstallPathTest,
    ::testing::Values(
        PathCase{"EmptyMeansNone", "", "/usr", ""},
        PathCase{"AbsoluteAsItStands", "/opt/help/tavren.qhc", "/usr", "/opt/help/tavren.qhc"},
        PathCase{"RelativeBelowPrefix", "share/tavren/help/tavren.qhc", "/usr",
                 "/usr/share/tavren/help/tavren.qhc"},
        PathCase{"PrefixFromProgramFolder", "share/tavren/tavren.reg", "/build/bin/..",
                 "/build/share/tavren/tavren.reg"},
        PathCase{"RelativeLeavingPrefix", "../etc/tavren.reg", "/usr", "/etc/tavren.reg"}),
    [](const auto& row) { return std::string(row.param.name); });

// The test program lies in <build>/bin like the application, so it finds what
// the build put below <build>/share.
TEST(InstallPaths, HelpPassNamesTheBuiltCollection) {
    const QString setting = QString::fromUtf8(kHelpPassSetting);
    // The comparison below puts the build folder before the setting, which makes sense only for a
    // relative path. Other configurations skip the test instead of failing it.
    if (setting.isEmpty() || QDir::isAbsolutePath(setting)) {
        GTEST_SKIP() << "help collection configured outside the prefix";
    }
    // HelpPass() gives a cleaned path, so the expected one is cleaned too. Otherwise a doubled
    // slash or a ".." would make equal places differ as text.
    EXPECT_EQ(HelpPass(), QDir::cleanPath(QStringLiteral(TAVREN_TEST_BUILD_DIR "/") + setting));
}

}  // namespace
}  // namespace tavren
