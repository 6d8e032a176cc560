// SPDX-License-Identifier: MIT
// The baseline of bench/startup.sh: a bare Qt Widgets program that shows one
// empty QWidget of the given size and waits for its events until it is killed.
//
//   tavren_bench_bare_window [WIDTH HEIGHT]      (default 277 x 205 pixels)
#include <QApplication>
#include <QString>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int width = 277;
    int height = 205;
    if (argc == 3) {
        width = QString::fromLocal8Bit(argv[1]).toInt();
        height = QString::fromLocal8Bit(argv[2]).toInt();
    }
    QWidget window;
    window.resize(width, height);
    window.show();
    return QApplication::exec();
}
