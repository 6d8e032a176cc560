// SPDX-License-Identifier: MIT
// What the benchmark programs share: their folders (the inputs that
// bench/make-inputs.sh wrote, named on the command line or by
// TAVREN_BENCH_INPUTS, and a scratch folder for the outputs under $TMPDIR,
// removed once the benchmarks have run), the median of per-iteration figures,
// and whole processes timed from their start to their end.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace tavren::bench {

struct Folders {
    std::filesystem::path inputs;
    std::filesystem::path scratch;
};

// Called after benchmark::Initialize, which leaves the program's own arguments:
// 0 with the folders found and the scratch folder made, otherwise the status
// to end the program with (the usage or the reason printed).
inline int FindFolders(int argc, char** argv, Folders& folders) {
    namespace fs = std::filesystem;
    if (argc > 1) {
        folders.inputs = argv[1];
    } else if (const char* env = std::getenv("TAVREN_BENCH_INPUTS")) {
        folders.inputs = env;
    }
    if (folders.inputs.empty() || argc > 2 || !fs::is_directory(folders.inputs)) {
        std::fprintf(stderr,
                     "usage: %s [--benchmark_...] INPUT-FOLDER\n"
                     "  (or set TAVREN_BENCH_INPUTS; write the inputs with bench/make-inputs.sh)\n",
                     argv[0]);
        return 2;
    }
    std::string scratch = (fs::temp_directory_path() / "tavren-bench-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    folders.scratch = scratch;
    return 0;
}

// Runs the benchmarks registered, then removes the scratch folder; the
// program's exit status.
inline int RunBenchmarks(const Folders& folders) {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folders.scratch, ec);
    return 0;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Timed {
    double seconds = -1;  // negative when the process failed
    double peakMiB = 0;
};

// Runs `argv` (found on PATH) to its end, standard output into `out` and
// standard error into `err` when given (truncated first): its wall-clock time
// and peak resident memory.
inline Timed RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& out = {},
                        const std::filesystem::path& err = {}) {
    using Clock = std::chrono::steady_clock;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!err.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    const auto t1 = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {std::chrono::duration<double>(t1 - t0).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0};  // ru_maxrss is in KiB on Linux
}

}  // namespace tavren::bench
