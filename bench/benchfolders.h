// SPDX-License-Identifier: MIT
// The folders of a benchmark program: the inputs that bench/make-inputs.sh
// wrote, named on the command line or by TAVREN_BENCH_INPUTS, and a scratch
// folder for the outputs under $TMPDIR (removed by the program at its end).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace tavren::bench
