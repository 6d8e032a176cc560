// SPDX-License-Identifier: MIT
// The system information lookup over a registry export file just under the
// reader's 4 MiB cap.
//
//   tavren_bench_registry [--benchmark_...]
//
// The file holds sections for a few thousand products, then removes each of
// them with a "[-KEY]" line, then names the folder of the system information
// tool, the second of its two entries. One iteration is one press of
// ｼｽﾃﾑ情報: a fresh reader and both lookups (the first entry is missing), as
// the About dialog does them. The sizes 1, 2 and 4 MiB are fitted to O(N).
#include <benchmark/benchmark.h>

#include <QString>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/registryfile.h"
#include "ui/sysinfo.h"

namespace {

namespace fs = std::filesystem;

// An export of about `size` bytes (never above it) as described above.
std::string MakeExport(std::size_t size) {
    const std::string tail =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location]\r\n"
        "\"MSINFO\"=\"/usr/bin\"\r\n";
    std::string sections = "REGEDIT4\r\n\r\n";
    std::string removals;
    char key[96];
    for (int n = 0;; ++n) {
        std::snprintf(key, sizeof key, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product%06d", n);
        const std::string section = std::string("[") + key + "]\r\n\"PATH\"=\"C:\\\\Program Files" +
                                    "\\\\Vendor\\\\tool.exe\"\r\n\"Level\"=dword:00000001\r\n";
        const std::string removal = std::string("[-") + key + "]\r\n";
        if (sections.size() + section.size() + removals.size() + removal.size() + tail.size() >
            size) {
            break;
        }
        sections += section;
        removals += removal;
    }
    return sections + removals + tail;
}

void BM_SysInfoLookup(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
    const fs::path file =
        fs::temp_directory_path() / ("tavren-bench-" + std::to_string(size) + ".reg");
    {
        std::ofstream out(file, std::ios::binary);
        out << MakeExport(size);
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }
    const auto bytes = static_cast<std::int64_t>(fs::file_size(file));
    for (auto _ : state) {
        tavren::RegistryFile registry(file.string());
        QString value;
        const bool first =
            tavren::GetKeyValue(registry, tavren::HKEY_LOCAL_MACHINE, tavren::kSysInfoPathKey,
                                tavren::kSysInfoPathValue, value);
        const bool second =
            tavren::GetKeyValue(registry, tavren::HKEY_LOCAL_MACHINE, tavren::kSysInfoFolderKey,
                                tavren::kSysInfoFolderValue, value);
        if (first || !second || value != QStringLiteral("/usr/bin")) {
            state.SkipWithError("the lookup did not find the second entry alone");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.SetComplexityN(bytes);
    fs::remove(file);
}
BENCHMARK(BM_SysInfoLookup)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
