// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/module1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavren"));

    // The interface is Japanese whatever the user's locale: the toolkit's own
    // texts (the buttons of message boxes, the file dialog) follow it.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&toolkitTexts);
    }

    tavren::Module1::Main();
    return QApplication::exec();
}
