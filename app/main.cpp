// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/module1.h"
#include "app/startbeside.h"
#include "convert/output/outputfile.h"

int main(int argc, char* argv[]) {
    // A run ended by SIGTERM (the session closing), SIGINT or SIGHUP leaves
    // no named temporary file behind.
    tavren::RemoveTemporaryOnEndSignals();
    // fontconfig and the image plugins, while the toolkit starts.
    tavren::BesideStart fontsAndPlugins(
        [plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()] {
            tavren::StartFontsAndImagePlugins(plugins);
        });
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavren"));
    // The session bus, while the window is made up to its menu bar.
    tavren::BesideStart sessionBus(tavren::OpenSessionBus);

    // The interface is Japanese whatever the user's locale: the toolkit's own
    // texts (the buttons of message boxes, the file dialog) follow it.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&toolkitTexts);
    }

    // The window's first text needs the installed fonts.
    fontsAndPlugins.Wait();
    tavren::Module1::Main();
    sessionBus.Wait();
    return QApplication::exec();
}
