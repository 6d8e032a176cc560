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
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchfolders.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path gInputs;
fs::path gScratch;

// Runs `argv` (found on PATH) to its end, standard output into `out` when given (truncated
// first); returns its wall-clock time in seconds, or a negative number when it failed.
double Run(const std::vector<std::string>& argv, const fs::path& out = {}) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const auto t1 = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(gScratch, ec);
    return 0;
}
