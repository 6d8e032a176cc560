// SPDX-License-Identifier: MIT
// Qt Assistant started for real on the built collection, with the arguments of
// the contents command: it copies the collection into its cache folder below the
// user's data folder, sets up its search index, keeps running, and the copy
// serves Tavren's contents page. Ended, it leaves no process behind and the
// shipped collection as it was. Started through the help viewer on two
// installation trees in turn, the first deleted in between, it still shows the
// help of the second.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEngineCore>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/assistantcopy.h"
#include "platform/helpviewer.h"
#include "tests/support/eventloop.h"

namespace {

using tavren::test::PumpUntil;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Assistant, OpensTheBuiltCollectionAndRunsUntilEnded) {
    const QString collection = QStringLiteral(TAVREN_HELP_COLLECTION);
    const QByteArray shipped = ReadAll(collection);
    ASSERT_FALSE(shipped.isEmpty()) << collection.toStdString();
    const QString program = tavren::FindAssistant();
    ASSERT_TRUE(QFileInfo(program).isExecutable())
        << "Qt Assistant not found: " << program.toStdString();

    QTemporaryDir home;  // created 0700, as a runtime folder must be
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess assistant;
    assistant.setProcessEnvironment(env);
    assistant.setProcessChannelMode(QProcess::MergedChannels);
    assistant.setProgram(program);
    assistant.setArguments(tavren::AssistantArguments(collection, tavren::HELP_CONTENTS));
    assistant.start();
    ASSERT_TRUE(assistant.waitForStarted(10000)) << assistant.errorString().toStdString();
    const qint64 pid = assistant.processId();

    // The collection's cacheDirectory, below the data folder; the search index
    // lies in a folder named after the collection.
    const QString cache = home.filePath(QStringLiteral("data/Tavren/help"));
    const QString copy = cache + QStringLiteral("/tavren.qhc");
    const QString searchIndex = cache + QStringLiteral("/.tavren/fts");
    const QDeadlineTimer bound(30000);
    while (!(QFileInfo::exists(copy) && QFileInfo::exists(searchIndex)) && !bound.hasExpired() &&
           assistant.state() == QProcess::Running) {
        assistant.waitForFinished(100);
    }
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(searchIndex));
    ASSERT_EQ(assistant.state(), QProcess::Running)
        << "Assistant ended with " << assistant.exitCode() << ":\n"
        << assistant.readAll().toStdString();

    {
        QHelpEngineCore engine(copy);
        engine.setReadOnly(true);
        ASSERT_TRUE(engine.setupData()) << engine.error().toStdString();
        const QByteArray page = engine.fileData(QUrl(tavren::kHelpContentsUrl));
        EXPECT_TRUE(page.contains("<title>Tavren ヘルプ</title>")) << page.left(200).toStdString();
    }

    assistant.terminate();
    if (!assistant.waitForFinished(10000)) {
        assistant.kill();
        assistant.waitForFinished(10000);
    }
    EXPECT_EQ(assistant.state(), QProcess::NotRunning);
    errno = 0;
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(ReadAll(collection), shipped) << "Assistant wrote into the shipped collection";
}

// Sets environment variables for the test's duration and puts back what was
// there before.
class ScopedEnvironment {
  public:
    void Set(const char* name, const QString& value) {
        if (!saved_.contains(name)) {
            saved_[name] = qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt;
        }
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name.c_str(), *value);
            } else {
                qunsetenv(name.c_str());
            }
        }
    }

  private:
    std::map<std::string, std::optional<QByteArray>> saved_;
};

bool ProcessGone(qint64 pid) {
    errno = 0;
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

// Ends a started Assistant and waits until it is gone.
void End(qint64 pid) {
    ASSERT_NE(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!PumpUntil([pid] { return ProcessGone(pid); }, 10000)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        PumpUntil([pid] { return ProcessGone(pid); }, 10000);
    }
    EXPECT_TRUE(ProcessGone(pid));
}

// An installation tree below root: <root>/<name>/share/tavren/help with the
// built collection and its help file, as cmake --install lays them out.
QString InstallTree(const QString& root, const QString& name) {
    const QString built = QFileInfo(QStringLiteral(TAVREN_HELP_COLLECTION)).absolutePath();
    const QString help = root + QLatin1Char('/') + name + QStringLiteral("/share/tavren/help");
    if (!QDir().mkpath(help)) return {};
    for (const QString& file : {QStringLiteral("tavren.qhc"), QStringLiteral("tavren.qch")}) {
        if (!QFile::copy(built + QLatin1Char('/') + file, help + QLatin1Char('/') + file)) {
            return {};
        }
    }
    return help + QStringLiteral("/tavren.qhc");
}

// What Assistant's copy of the collection serves as the contents page, and the
// help file it names for Tavren's help.
struct CopyContent {
    QByteArray page;
    QString helpFile;
};

CopyContent ReadCopy(const QString& copy) {
    QHelpEngineCore engine(copy);
    engine.setReadOnly(true);
    if (!engine.setupData()) return {};
    const QString file = engine.documentationFileName(QStringLiteral("org.tavren.help"));
    return {engine.fileData(QUrl(tavren::kHelpContentsUrl)),
            file.isEmpty() ? QString() : QFileInfo(file).canonicalFilePath()};
}

TEST(Assistant, EachInstallationKeepsItsHelpWhenTheFirstIsDeleted) {
    ASSERT_TRUE(QFileInfo(tavren::FindAssistant()).isExecutable());
    QTemporaryDir home;
    QTemporaryDir trees;
    ASSERT_TRUE(home.isValid() && trees.isValid());
    ScopedEnvironment env;
    env.Set("HOME", home.path());
    env.Set("XDG_DATA_HOME", home.filePath(QStringLiteral("data")));
    env.Set("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
    env.Set("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")));
    env.Set("XDG_RUNTIME_DIR", home.path());
    env.Set("QT_QPA_PLATFORM", QStringLiteral("offscreen"));

    const QString first = InstallTree(trees.path(), QStringLiteral("first"));
    const QString second = InstallTree(trees.path(), QStringLiteral("second"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    const QString copy = tavren::AssistantCollectionCopy(first);
    ASSERT_EQ(copy.toStdString(),
              home.filePath(QStringLiteral("data/Tavren/help/tavren.qhc")).toStdString());
    ASSERT_EQ(tavren::AssistantCollectionCopy(second).toStdString(), copy.toStdString())
        << "one copy for all installations";

    tavren::AssistantHelpViewer viewer;
    // The first installation: Assistant makes its copy and its search index.
    ASSERT_EQ(viewer.WinHelp(0, first, tavren::HELP_CONTENTS, {}, {}), std::nullopt);
    const qint64 firstPid = viewer.LastProcessId();
    const QString searchIndex = QFileInfo(copy).absolutePath() + QStringLiteral("/.tavren/fts");
    EXPECT_TRUE(PumpUntil([&] { return QFileInfo::exists(copy) && QFileInfo::exists(searchIndex); },
                          30000));
    End(firstPid);
    EXPECT_TRUE(ReadCopy(copy).page.contains("<title>Tavren ヘルプ</title>"));

    ASSERT_TRUE(QDir(trees.filePath(QStringLiteral("first"))).removeRecursively());

    // The second: Assistant is given time to set its copy up, and ended.
    ASSERT_EQ(viewer.WinHelp(0, second, tavren::HELP_CONTENTS, {}, {}), std::nullopt);
    const qint64 secondPid = viewer.LastProcessId();
    ASSERT_NE(secondPid, firstPid);
    EXPECT_FALSE(PumpUntil([&] { return ProcessGone(secondPid); }, 3000))
        << "Assistant ended on the second installation";
    End(secondPid);
    const CopyContent content = ReadCopy(copy);
    EXPECT_TRUE(content.page.contains("<title>Tavren ヘルプ</title>"))
        << "the contents page is gone: " << content.page.left(200).toStdString();
    EXPECT_EQ(content.helpFile.toStdString(),
              QFileInfo(QFileInfo(second).absolutePath() + QStringLiteral("/tavren.qch"))
                  .canonicalFilePath()
                  .toStdString());
}

// A collection that is not there: Assistant starts, says so on its standard
// error and ends. The request has returned by then; the reason arrives later.
TEST(Assistant, GivingUpOnAMissingCollectionIsToldWithItsReason) {
    ASSERT_TRUE(QFileInfo(tavren::FindAssistant()).isExecutable());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ScopedEnvironment env;
    env.Set("HOME", home.path());
    env.Set("XDG_DATA_HOME", home.filePath(QStringLiteral("data")));
    env.Set("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
    env.Set("XDG_RUNTIME_DIR", home.path());
    const QString missing = home.filePath(QStringLiteral("nowhere/tavren.qhc"));

    tavren::AssistantHelpViewer viewer;
    std::vector<QString> reasons;
    ASSERT_EQ(viewer.WinHelp(0, missing, tavren::HELP_CONTENTS, {},
                             [&](const QString& reason) { reasons.push_back(reason); }),
              std::nullopt);
    EXPECT_TRUE(PumpUntil([&] { return !reasons.empty(); }, 20000));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_TRUE(reasons[0].startsWith(tavren::kViewerGaveUpText + QLatin1Char('\n')))
        << reasons[0].toStdString();
    EXPECT_TRUE(reasons[0].contains(missing)) << reasons[0].toStdString();
    EXPECT_FALSE(reasons[0].contains(QStringLiteral("Usage"))) << reasons[0].toStdString();
}

// The copy as Assistant may have left it, brought back in line with the
// collection before Assistant starts. Without Assistant: the copy is made the
// way it makes it.
enum class CopyState { NamesNothing, NamesAnotherTree, NamesAGoneTree, InLine };

const char* Name(CopyState state) {
    switch (state) {
        case CopyState::NamesNothing:
            return "NamesNothing";
        case CopyState::NamesAnotherTree:
            return "NamesAnotherTree";
        case CopyState::NamesAGoneTree:
            return "NamesAGoneTree";
        case CopyState::InLine:
            return "InLine";
    }
    return "";
}

void PrintTo(CopyState state, std::ostream* os) {
    *os << Name(state);
}

class RefreshCopyTest : public ::testing::TestWithParam<CopyState> {};

TEST_P(RefreshCopyTest, CopyNamesTheCollectionsOwnHelpFile) {
    QTemporaryDir home;
    QTemporaryDir trees;
    ASSERT_TRUE(home.isValid() && trees.isValid());
    ScopedEnvironment env;
    env.Set("XDG_DATA_HOME", home.filePath(QStringLiteral("data")));
    const QString own = InstallTree(trees.path(), QStringLiteral("own"));
    const QString other = InstallTree(trees.path(), QStringLiteral("other"));
    ASSERT_FALSE(own.isEmpty() || other.isEmpty());
    const QString copy = tavren::AssistantCollectionCopy(own);
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
    {
        QHelpEngineCore from(GetParam() == CopyState::InLine ? own : other);
        from.setReadOnly(true);
        ASSERT_TRUE(from.setupData());
        ASSERT_TRUE(from.copyCollectionFile(copy)) << from.error().toStdString();
    }
    {
        // Assistant reads the copy writable, which fills its tables of files.
        QHelpEngineCore used(copy);
        used.setReadOnly(false);
        ASSERT_TRUE(used.setupData());
        EXPECT_FALSE(used.fileData(QUrl(tavren::kHelpContentsUrl)).isEmpty());
    }
    if (GetParam() == CopyState::NamesNothing) {
        QHelpEngineCore stripped(copy);
        stripped.setReadOnly(false);
        ASSERT_TRUE(stripped.setupData());
        ASSERT_TRUE(stripped.unregisterDocumentation(QStringLiteral("org.tavren.help")));
    }
    if (GetParam() == CopyState::NamesAGoneTree) {
        ASSERT_TRUE(QDir(trees.filePath(QStringLiteral("other"))).removeRecursively());
    }
    EXPECT_TRUE(tavren::RefreshAssistantCopy(own));
    const CopyContent content = ReadCopy(copy);
    EXPECT_TRUE(content.page.contains("<title>Tavren ヘルプ</title>"));
    EXPECT_EQ(content.helpFile.toStdString(),
              QFileInfo(QFileInfo(own).absolutePath() + QStringLiteral("/tavren.qch"))
                  .canonicalFilePath()
                  .toStdString());
}

INSTANTIATE_TEST_SUITE_P(States, RefreshCopyTest,
                         ::testing::Values(CopyState::NamesNothing, CopyState::NamesAnotherTree,
                                           CopyState::NamesAGoneTree, CopyState::InLine),
                         [](const auto& row) { return std::string(Name(row.param)); });

TEST(RefreshCopy, NothingToDoWithoutACopyOrACollection) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ScopedEnvironment env;
    env.Set("XDG_DATA_HOME", home.filePath(QStringLiteral("data")));
    EXPECT_TRUE(tavren::RefreshAssistantCopy(QStringLiteral(TAVREN_HELP_COLLECTION)));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("data/Tavren/help/tavren.qhc"))))
        << "the copy is Assistant's to make";
    EXPECT_TRUE(tavren::RefreshAssistantCopy(home.filePath(QStringLiteral("missing.qhc"))));
}

}  // namespace
