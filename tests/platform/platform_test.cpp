// SPDX-License-Identifier: MIT
// The file test, the process launcher and the Assistant viewer's failure
// reporting, on the real system.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/filetest.h"
#include "platform/helpviewer.h"
#include "platform/installpaths.h"
#include "platform/installsettings.h"
#include "platform/processlauncher.h"

namespace tavren {
namespace {

struct FileCase {
    const char* name;
    const char* path;  // below the temporary folder
    bool visible;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class StatFileTestTest : public ::testing::TestWithParam<FileCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QDir root(dir_.path());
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

TEST(AssistantHelpViewer, ReportsAMissingViewer) {
    AssistantHelpViewer viewer(QStringLiteral("/nonexistent/assistant"));
    const auto failure = viewer.WinHelp(0, QStringLiteral("/tmp/tavren.qhc"), HELP_CONTENTS, {});
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_EQ(viewer.LastProcessId(), 0);
}

TEST(AssistantHelpViewer, RefusesAnUnknownCommand) {
    AssistantHelpViewer viewer(QStringLiteral("/bin/true"));
    EXPECT_TRUE(viewer.WinHelp(0, QStringLiteral("/tmp/tavren.qhc"), 1, {}).has_value());
    EXPECT_EQ(viewer.LastProcessId(), 0);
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
    if (setting.isEmpty() || QDir::isAbsolutePath(setting)) {
        GTEST_SKIP() << "help collection configured outside the prefix";
    }
    EXPECT_EQ(HelpPass(), QDir::cleanPath(QStringLiteral(TAVREN_TEST_BUILD_DIR "/") + setting));
}

}  // namespace
}  // namespace tavren
