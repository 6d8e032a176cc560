// SPDX-License-Identifier: MIT
// How long a window takes to appear: made, shown, and waited for until the
// window system exposes it, then destroyed. The main window is timed against a
// bare Qt main window, against the main window with its option panel made
// after the first picture (as the application makes it), and against the main
// window with a file dialog built alongside it, as the window once did at
// every start.
//
//   xvfb-run -a tavren_bench_startup --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true   (one line)
//
// Random interleaving alternates the cases, so that a slow phase of the
// machine or the X server does not fall on one of them alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QWindow>

#include "ui/frmmain.h"

namespace {

// Returns once the window system has exposed the window, taking its events
// as they come rather than polling on a timer.
void ShowAndWait(QWidget& window) {
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void BM_BareWindowAppears(benchmark::State& state) {
    for (auto _ : state) {
        QMainWindow window;
        ShowAndWait(window);
    }
}
BENCHMARK(BM_BareWindowAppears)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainWindowAppears(benchmark::State& state) {
    for (auto _ : state) {
        tavren::frmMain window(tavren::MainServices{});
        ShowAndWait(window);
    }
}
BENCHMARK(BM_MainWindowAppears)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the application makes it: the captions fitted as the window is shown,
// the option panel's controls once the window has first been drawn, made here
// outside the timing before the next round.
void BM_MainWindowPanelAfterFirstPictureAppears(benchmark::State& state) {
    for (auto _ : state) {
        tavren::frmMain window(tavren::MainServices{}, nullptr,
                               tavren::WindowMaking::AroundFirstPicture);
        ShowAndWait(window);
        state.PauseTiming();
        while (!window.panelMade()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowPanelAfterFirstPictureAppears)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainWindowWithFileDialogAppears(benchmark::State& state) {
    for (auto _ : state) {
        tavren::frmMain window(tavren::MainServices{});
        auto* dialog = new QFileDialog(&window);
        benchmark::DoNotOptimize(dialog);
        ShowAndWait(window);
    }
}
BENCHMARK(BM_MainWindowWithFileDialogAppears)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
