// SPDX-License-Identifier: MIT
// Whole-process timings: tavren-convert against cp or cat of the same bytes, the two run in
// turn in every iteration so that both see the same state of the machine.
//
//   tavren_bench_process [--benchmark_...] INPUT-FOLDER   (or TAVREN_BENCH_INPUTS=INPUT-FOLDER)
//
// Small/vs_cp        small.csv (201 lines, about 40 KiB) against `cp` of it
// Mixed/vs_cat       mixed.csv (201 lines, about 48 MiB) against `cat` of it into a file
// Amp64/vs_cat       amp-64M.csv (one 64 MiB line of &) against `cat` into a file of a file of
//                    its output's size (its own output)
// Each reports convert_ms and base_ms (means) and ratio, the median of the per-iteration ratios
// of the two times. Outputs and copies go to a scratch folder under $TMPDIR, which is where
// the output's file system is chosen (TMPDIR=/dev/shm for tmpfs).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchsupport.h"

namespace {

namespace fs = std::filesystem;
using tavren::bench::Median;

fs::path gInputs;
fs::path gScratch;

// Runs `argv` to its end, standard output into `out` when given; its wall-clock
// time in seconds, or a negative number when it failed.
double Run(const std::vector<std::string>& argv, const fs::path& out = {}) {
    return tavren::bench::RunProcess(argv, out).seconds;
}

// One pair per iteration, in alternating order: the conversion of `input` and the baseline.
void Pair(benchmark::State& state, const std::string& input, bool cp_baseline) {
    const fs::path in = gInputs / input;
    const fs::path xml = gScratch / (fs::path(input).stem().string() + ".xml");
    const fs::path copy = gScratch / (fs::path(input).stem().string() + ".copy");
    const std::vector<std::string> convert{TAVREN_CONVERT, "-q", in.string(), xml.string()};
    // Against cat, the amp input is compared with a file of its output's size.
    const bool output_sized = input.rfind("amp-", 0) == 0;
    if (output_sized && Run(convert) < 0) {
        state.SkipWithError("the conversion failed");
        return;
    }
    const fs::path source = output_sized ? xml : in;
    std::vector<double> ratios;
    double convertSeconds = 0;
    double baseSeconds = 0;
    bool first = true;
    for (auto _ : state) {
        double c = 0;
        double b = 0;
        auto base = [&] {
            return cp_baseline ? Run({"cp", source.string(), copy.string()})
                               : Run({"cat", source.string()}, copy);
        };
        if (first) {
            c = Run(convert);
            b = base();
        } else {
            b = base();
            c = Run(convert);
        }
        first = !first;
        if (c < 0 || b < 0) {
            state.SkipWithError("a process failed");
            break;
        }
        state.SetIterationTime(c);
        convertSeconds += c;
        baseSeconds += b;
        ratios.push_back(c / b);
    }
    const auto n = static_cast<double>(state.iterations());
    if (n > 0) {
        state.counters["convert_ms"] = 1e3 * convertSeconds / n;
        state.counters["base_ms"] = 1e3 * baseSeconds / n;
        state.counters["ratio"] = Median(ratios);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tavren::bench::Folders folders;
    if (const int status = tavren::bench::FindFolders(argc, argv, folders)) return status;
    gInputs = folders.inputs;
    gScratch = folders.scratch;

    struct Case {
        const char* name;
        const char* input;
        bool cp;
        double min_time;
    };
    for (const Case& c : {Case{"Small/vs_cp", "small.csv", true, 3.0},
                          Case{"Mixed/vs_cat", "mixed.csv", false, 5.0},
                          Case{"Amp64/vs_cat", "amp-64M.csv", false, 10.0}}) {
        if (!fs::exists(gInputs / c.input)) continue;
        const std::string input = c.input;
        const bool cp = c.cp;
        benchmark::RegisterBenchmark(c.name,
                                     [input, cp](benchmark::State& s) { Pair(s, input, cp); })
            ->UseManualTime()
            ->MinTime(c.min_time)
            ->Unit(benchmark::kMillisecond);
    }
    return tavren::bench::RunBenchmarks(folders);
}
