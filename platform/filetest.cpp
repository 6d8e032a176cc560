// SPDX-License-Identifier: MIT
#include "platform/filetest.h"

#include <sys/stat.h>

#include <QFile>

namespace tavren {

bool StatFileTest::IsVisibleFile(const QString& path) {
    if (path.isEmpty()) return false;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1, so the whole path is the name; "a/b/" leaves an empty
    // name and is rejected before stat.
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) return false;
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    return ::stat(encoded.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace tavren
