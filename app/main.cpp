// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/fontstart.h"
#include "app/module1.h"

int main(int argc, char* argv[]) {
    tavren::FontSystemStart fonts;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavren"));

    // The interface is Japanese whatever the user's locale: the toolkit's own
    // texts (the buttons of message boxes, the file dialog) follow it.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&toolkitTexts);
    }

    // The window's first text needs the installed fonts.
    fonts.Wait();
    tavren::Module1::Main();
    return QApplication::exec();
}
