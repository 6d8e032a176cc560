// SPDX-License-Identifier: MIT
// Qt Assistant started for real on the built collection, with the arguments of
// the contents command: it copies the collection into its cache folder below the
// user's data folder, sets up its search index, keeps running, and the copy
// serves Tavren's contents page. Ended, it leaves no process behind and the
// shipped collection as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHelpEngineCore>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>

#include "platform/helpviewer.h"

namespace {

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

}  // namespace
