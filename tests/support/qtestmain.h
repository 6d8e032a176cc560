// SPDX-License-Identifier: MIT
// A Qt Test class as the tests of a program on the shared main(): used in place
// of QTEST_MAIN, and run as QTEST_MAIN runs it once the application exists.
#pragma once

#include <QCoreApplication>
#include <QTest>

#include "tests/support/testmain.h"

#define TAVREN_QTEST_MAIN(TestObject)                          \
    int tavren::test::RunTests(int argc, char** argv) {        \
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc;                                         \
        QTEST_SET_MAIN_SOURCE_PATH                             \
        return QTest::qExec(&tc, argc, argv);                  \
    }
