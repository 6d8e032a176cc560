// SPDX-License-Identifier: MIT
// The help engine needs an application object for its SQLite plugin, and the
// contents and index models need its event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
