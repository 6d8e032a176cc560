#include <QApplication>

#include "app/module1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The window icon lives in the resources of the static tavren_ui library,
    // which the linker drops unless they are initialised by name.
    Q_INIT_RESOURCE(ui);
    QApplication::setApplicationName(QStringLiteral("Tavren"));
    tavren::Module1::Main();
    return QApplication::exec();
}
