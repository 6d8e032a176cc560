// SPDX-License-Identifier: MIT
#include "platform/assistantcopy.h"

#include <QDir>
#include <QFileInfo>
#include <QHelpEngineCore>
#include <QStandardPaths>

namespace tavren {
namespace {

// The settings that Assistant reads from a collection to place its copy.
const QString kCacheDirectory = QStringLiteral("CacheDirectory");
const QString kCacheDirRelativeToCollection = QStringLiteral("CacheDirRelativeToCollection");

// The file that a collection registered for a namespace, as an absolute,
// canonical path; empty when it does not lie there.
QString RegisteredFile(QHelpEngineCore& collection, const QString& collectionFile,
                       const QString& nameSpace) {
    const QString name = collection.documentationFileName(nameSpace);
    if (name.isEmpty()) return {};
    // A relative name is resolved against the folder of the collection that holds it, so the same
    // name in the collection and in the copy can mean two different files; an absolute name
    // ignores that folder.
    const QFileInfo file(QDir(QFileInfo(collectionFile).absolutePath()), name);
    // The canonical form removes links and "..", so that RefreshAssistantCopy can compare files
    // found from two different folders as plain strings.
    return file.isFile() ? file.canonicalFilePath() : QString();
}

QString CopyPath(const QHelpEngineCore& collection, const QString& collectionFile) {
    const QString cacheDir = collection.customValue(kCacheDirectory).toString();
    if (cacheDir.isEmpty()) return {};
    const QFileInfo info(collectionFile);
    // Without the relative setting, toBool() is false and the user's data folder is the base:
    // cacheDir "tavren/help" and collection /opt/t/a.qhc usually give
    // ~/.local/share/tavren/help/a.qhc.
    const QString base =
        collection.customValue(kCacheDirRelativeToCollection).toBool()
            ? info.absolutePath()
            : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::cleanPath(base + QLatin1Char('/') + cacheDir + QLatin1Char('/') + info.fileName());
}

}  // namespace

QString AssistantCollectionCopy(const QString& collectionFile) {
    if (!QFileInfo(collectionFile).isFile()) return {};
    QHelpEngineCore collection(collectionFile);
    collection.setReadOnly(true);
    if (!collection.setupData()) return {};
    return CopyPath(collection, collectionFile);
}

bool RefreshAssistantCopy(const QString& collectionFile) {
    if (!QFileInfo(collectionFile).isFile()) return true;
    QHelpEngineCore collection(collectionFile);
    collection.setReadOnly(true);
    if (!collection.setupData()) return true;
    const QString copyFile = CopyPath(collection, collectionFile);
    // The file must exist before an engine is opened on it: QHelpEngineCore creates a missing
    // collection file, which would take the place of the copy that Assistant makes.
    if (copyFile.isEmpty() || !QFileInfo(copyFile).isFile()) return true;

    QHelpEngineCore copy(copyFile);
    copy.setReadOnly(false);  // the engine's default is read-only
    if (!copy.setupData()) return false;
    bool inLine = true;
    const QStringList copied = copy.registeredDocumentations();
    for (const QString& nameSpace : collection.registeredDocumentations()) {
        const QString own = RegisteredFile(collection, collectionFile, nameSpace);
        if (own.isEmpty()) continue;  // Assistant drops what is missing on its own
        if (RegisteredFile(copy, copyFile, nameSpace) == own) continue;
        // registerDocumentation refuses a namespace that is already registered, so a stale entry
        // has to go first. If it cannot be removed, the result becomes false but the remaining
        // namespaces are still handled.
        if (copied.contains(nameSpace) && !copy.unregisterDocumentation(nameSpace)) {
            inLine = false;
            continue;
        }
        if (!copy.registerDocumentation(own)) inLine = false;
    }
    return inLine;
}

}  // namespace tavren
