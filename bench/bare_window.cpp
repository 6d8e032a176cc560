// SPDX-License-Identifier: MIT
// The baselines of bench/startup.sh: a bare Qt Widgets program that shows one
// empty QWidget of the given size and waits for its events until it is killed;
// with --label, the widget holds one QLabel of Japanese text, so that the
// program also reads the installed fonts and draws with a Japanese face.
//
//   tavren_bench_bare_window [--label] [WIDTH HEIGHT]   (default 277 x 205 pixels)
#include <QApplication>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    const bool label = arguments.removeAll(QStringLiteral("--label")) > 0;
    int width = 277;
    int height = 205;
    if (arguments.size() == 2) {
        width = arguments[0].toInt();
        height = arguments[1].toInt();
    }
    QWidget window;
    window.resize(width, height);
    if (label) {
        auto* text = new QLabel(QStringLiteral("読み込むCSVデータ"), &window);
        text->move(10, 10);
    }
    window.show();
    return QApplication::exec();
}
