// SPDX-License-Identifier: MIT
// A batch of 1000 copies of small.csv (201 lines, about 40 KiB each), converted by one
// `tavren-convert --output-dir`, against one `cp` of the same 1000 files into a folder and
// against a shell loop that runs one tavren-convert per file. The three run in turn in every
// iteration, so that all see the same state of the machine.
//
//   tavren_bench_batch [--benchmark_...] INPUT-FOLDER   (or TAVREN_BENCH_INPUTS=INPUT-FOLDER)
//
// Reports batch_ms, cp_ms and loop_ms (means), vs_cp and loop_vs_batch (medians of the
// per-iteration ratios) and peak_MiB, the largest resident memory of the batch's process.
// Run it under `taskset -c 0,1` for the figures on two CPUs: the batch takes as many files
// at once as the CPUs it may use. The files go to a scratch folder under $TMPDIR.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchsupport.h"

namespace {

namespace fs = std::filesystem;
using tavren::bench::Median;
using tavren::bench::Timed;

constexpr int kFiles = 1000;

fs::path gInputs;
fs::path gScratch;

// Runs `argv` to its end, its output streams into /dev/null.
Timed Run(const std::vector<std::string>& argv) {
    return tavren::bench::RunProcess(argv, "/dev/null", "/dev/null");
}

void Batch(benchmark::State& state) {
    const fs::path in = gScratch / "in";
    const fs::path xml = gScratch / "xml";
    const fs::path copies = gScratch / "copies";
    const fs::path loop = gScratch / "loop";
    for (const fs::path& dir : {in, xml, copies, loop}) fs::create_directories(dir);
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.csv", i);
        fs::copy_file(gInputs / "small.csv", in / name, fs::copy_options::overwrite_existing);
        files.push_back((in / name).string());
    }
    std::vector<std::string> batch{TAVREN_CONVERT, "-q", "--output-dir", xml.string()};
    batch.insert(batch.end(), files.begin(), files.end());
    std::vector<std::string> cp{"cp"};
    cp.insert(cp.end(), files.begin(), files.end());
    cp.push_back(copies.string());
    const std::vector<std::string> shellLoop{
        "sh",
        "-c",
        "for f in \"$1\"/*.csv; do \"$0\" -q \"$f\" \"$2/${f##*/}.xml\" || exit 1; done",
        TAVREN_CONVERT,
        in.string(),
        loop.string()};

    std::vector<double> vsCp;
    std::vector<double> loopVsBatch;
    double batchSeconds = 0;
    double cpSeconds = 0;
    double loopSeconds = 0;
    double peak = 0;
    int turn = 0;
    for (auto _ : state) {
        Timed b;
        Timed c;
        Timed l;
        // The order turns each iteration.
        switch (turn++ % 3) {
            case 0:
                b = Run(batch), c = Run(cp), l = Run(shellLoop);
                break;
            case 1:
                c = Run(cp), l = Run(shellLoop), b = Run(batch);
                break;
            default:
                l = Run(shellLoop), b = Run(batch), c = Run(cp);
                break;
        }
        if (b.seconds < 0 || c.seconds < 0 || l.seconds < 0) {
            state.SkipWithError("a process failed");
            break;
        }
        state.SetIterationTime(b.seconds);
        batchSeconds += b.seconds;
        cpSeconds += c.seconds;
        loopSeconds += l.seconds;
        peak = std::max(peak, b.peakMiB);
        vsCp.push_back(b.seconds / c.seconds);
        loopVsBatch.push_back(l.seconds / b.seconds);
    }
    const auto n = static_cast<double>(state.iterations());
    if (n > 0) {
        state.counters["batch_ms"] = 1e3 * batchSeconds / n;
        state.counters["cp_ms"] = 1e3 * cpSeconds / n;
        state.counters["loop_ms"] = 1e3 * loopSeconds / n;
        state.counters["vs_cp"] = Median(vsCp);
        state.counters["loop_vs_batch"] = Median(loopVsBatch);
        state.counters["peak_MiB"] = peak;
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tavren::bench::Folders folders;
    if (const int status = tavren::bench::FindFolders(argc, argv, folders)) return status;
    gInputs = folders.inputs;
    gScratch = folders.scratch;
    if (fs::exists(gInputs / "small.csv")) {
        benchmark::RegisterBenchmark("Batch1000/small", Batch)
            ->UseManualTime()
            ->Iterations(15)
            ->Unit(benchmark::kMillisecond);
    }
    return tavren::bench::RunBenchmarks(folders);
}
