// SPDX-License-Identifier: MIT
// The one main() of every test program. A program that links Qt gets the
// application object its libraries need (QApplication with widgets, else
// QCoreApplication) on the offscreen platform, unless QT_QPA_PLATFORM names
// another; then its test framework runs.
#include "tests/support/testmain.h"

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#elif defined(QT_CORE_LIB)
#include <QCoreApplication>
#endif

int main(int argc, char** argv) {
#if defined(QT_CORE_LIB)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
#if defined(QT_WIDGETS_LIB)
    QApplication app(argc, argv);
#elif defined(QT_CORE_LIB)
    QCoreApplication app(argc, argv);
#endif
    return tavren::test::RunTests(argc, argv);
}
