#include <QApplication>

#include "app/module1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavren"));
    tavren::Module1::Main();
    return QApplication::exec();
}
