// SPDX-License-Identifier: MIT
// The registry file that the build ships, read as the system information
// launcher reads it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/installpaths.h"
#include "platform/installsettings.h"
#include "platform/registryfile.h"
#include "ui/sysinfo.h"

namespace tavren {
namespace {

// The test program lies in <build>/bin like the application, so it finds what
// the build put below <build>/share.
TEST(InstallPaths, BuildTreeHoldsTheShippedRegistryFile) {
    const QString path = RegistryFilePath();
    if (QDir::isAbsolutePath(QString::fromUtf8(kRegistryFileSetting))) {
        GTEST_SKIP() << "registry file configured outside the prefix: " << path.toStdString();
    }
    EXPECT_EQ(path, QDir::cleanPath(QStringLiteral(TAVREN_TEST_BUILD_DIR "/") +
                                    QString::fromUtf8(kRegistryFileSetting)));
    RegistryFile registry(QFile::encodeName(path).toStdString());
    QString tool;
    EXPECT_TRUE(
        GetKeyValue(registry, HKEY_LOCAL_MACHINE, kSysInfoPathKey, kSysInfoPathValue, tool));
    EXPECT_TRUE(QDir::isAbsolutePath(tool)) << tool.toStdString();
}

}  // namespace
}  // namespace tavren
