// SPDX-License-Identifier: MIT
// Conversion timings over the inputs written by bench/make-inputs.sh.
//
//   tavren_bench [--benchmark_...] INPUT-FOLDER      (or TAVREN_BENCH_INPUTS=INPUT-FOLDER)
//
// Mixed/vs_iconv converts mixed.csv and, in the same iteration, decodes the same bytes from
// CP932 to UTF-8 and encodes them back with iconv; its counter "ratio" is conversion time over
// iconv round-trip time (wall clock; "ratio_cpu" compares the thread's CPU time, which leaves
// out waiting for the disk when the output is flushed). The amp, comma and commahead families
// convert one long line at 8 to 64 MiB and fit the times to O(N) in the input size.
//
// Findings/<input> goes through the stages of a run over the same input twice in each
// iteration, in turn, once without the look for what the warnings tell and once with it (as
// every run does), both on one thread (a run may read a large input on a thread of its own
// beside the writing); its counters are the
// median and the fastest time of each ("off_ms", "on_ms", "off_min_ms", "on_min_ms") and
// "on_over_off", the ratio of the medians.
// Outputs are written to a scratch folder under $TMPDIR.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "convert/convertzuxml.h"
#include "convert/csv/csvlines.h"
#include "convert/csv/inputencoding.h"
#include "convert/csv/lineshape.h"
#include "convert/findings/findings.h"
#include "convert/output/destination.h"
#include "convert/output/documentoutput.h"

namespace {

namespace fs = std::filesystem;
using tavren::bench::Median;
using Clock = std::chrono::steady_clock;

// CPU time of the calling thread (user and system), in seconds.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

fs::path gInputs;
fs::path gScratch;

std::string ReadAll(const fs::path& p) {
    std::string bytes(fs::file_size(p), '\0');
    std::ifstream in(p, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return bytes;
}

// Runs one conversion; returns an empty string on success, the run's message otherwise.
std::string Convert(const fs::path& input, const fs::path& output) {
    tavren::ConvertJob job;
    job.csvpass = input.string();
    job.xmlpass = output.string();
    std::string failure;
    tavren::ConvertZuXML(job, [&failure](const std::string& text, tavren::Outcome outcome) {
        if (outcome != tavren::Outcome::Completed) failure = text;
    });
    return failure;
}

// The stages of a run over a code page 932 input, one after the other on this thread: read
// and check the input, write the document into the output file, put it in place; with
// `look`, noting what the warnings tell as a run does (the reader's notes, the document's
// findings, the reading and the line shapes). Returns an empty string on success.
std::string ConvertStages(const fs::path& input, const fs::path& output, bool look) {
    tavren::ConvertJob job;
    job.csvpass = input.string();
    job.xmlpass = output.string();
    const int fd = ::open(job.csvpass.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + job.csvpass;
    auto store = std::make_unique<tavren::LineStore>();
    const tavren::ReadResult read =
        tavren::ReadInput(fd, job.input_encoding, *store,
                          look ? tavren::Noting::ValuesAndStrictChars : tavren::Noting::None);
    ::close(fd);
    if (read.status != tavren::ReadStatus::Ok) return "cannot read " + job.csvpass;
    tavren::Findings findings;
    tavren::Destination out;
    if (!out.Open(job.xmlpass, false, false)) return "cannot open " + job.xmlpass;
    if (tavren::WriteDocument(out, job, *store, look ? &findings : nullptr) !=
        tavren::WriteStatus::Ok) {
        return "cannot write " + job.xmlpass;
    }
    if (look) {
        tavren::NoteReading(*store, findings);
        tavren::NoteLineShapes(job, *store, findings);
    }
    if (!out.Commit()) return "cannot put " + job.xmlpass + " in place";
    return {};
}

// One iconv pass over the whole buffer into `out` (sized for the worst case beforehand);
// returns the number of bytes written, or nothing when iconv fails.
std::optional<std::size_t> Recode(iconv_t cd, const std::string& in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    return out.size() - dstLeft;
}

void MixedVersusIconv(benchmark::State& state) {
    const fs::path input = gInputs / "mixed.csv";
    const fs::path output = gScratch / "mixed.xml";
    const std::string sjis = ReadAll(input);
    iconv_t toUtf8 = iconv_open("UTF-8", "CP932");
    iconv_t toSjis = iconv_open("CP932", "UTF-8");
    if (toUtf8 == reinterpret_cast<iconv_t>(-1) || toSjis == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open CP932 failed");
        return;
    }
    // A CP932 byte becomes at most three UTF-8 bytes (half-width katakana); back is no longer.
    std::string utf8(sjis.size() * 3, '\0');
    std::string back(sjis.size(), '\0');

    double convertSeconds = 0;
    double iconvSeconds = 0;
    double convertCpu = 0;
    double iconvCpu = 0;
    for (auto _ : state) {
        const double c0 = ThreadCpuSeconds();
        const auto t0 = Clock::now();
        const auto utf8Size = Recode(toUtf8, sjis, utf8);
        if (utf8Size) utf8.resize(*utf8Size);
        const auto backSize = utf8Size ? Recode(toSjis, utf8, back) : std::nullopt;
        const auto t1 = Clock::now();
        const double c1 = ThreadCpuSeconds();
        benchmark::DoNotOptimize(back.data());
        if (!backSize || *backSize != sjis.size()) {
            state.SkipWithError("iconv round trip failed or changed the size");
            break;
        }
        utf8.resize(sjis.size() * 3);

        const double c2 = ThreadCpuSeconds();
        const auto t2 = Clock::now();
        const std::string failure = Convert(input, output);
        const auto t3 = Clock::now();
        const double c3 = ThreadCpuSeconds();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        const double c = std::chrono::duration<double>(t3 - t2).count();
        convertSeconds += c;
        iconvSeconds += std::chrono::duration<double>(t1 - t0).count();
        convertCpu += c3 - c2;
        iconvCpu += c1 - c0;
        state.SetIterationTime(c);
    }
    iconv_close(toUtf8);
    iconv_close(toSjis);
    const auto n = static_cast<double>(state.iterations());
    if (n > 0 && iconvSeconds > 0) {
        state.counters["convert_ms"] = 1e3 * convertSeconds / n;
        state.counters["iconv_ms"] = 1e3 * iconvSeconds / n;
        state.counters["ratio"] = convertSeconds / iconvSeconds;
        state.counters["convert_cpu_ms"] = 1e3 * convertCpu / n;
        state.counters["iconv_cpu_ms"] = 1e3 * iconvCpu / n;
        state.counters["ratio_cpu"] = iconvCpu > 0 ? convertCpu / iconvCpu : 0;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sjis.size()));
}

void ConvertFamily(benchmark::State& state, const std::string& family) {
    const fs::path input = gInputs / (family + "-" + std::to_string(state.range(0)) + "M.csv");
    const fs::path output = gScratch / (family + ".xml");
    const auto size = static_cast<std::int64_t>(fs::file_size(input));
    for (auto _ : state) {
        const std::string failure = Convert(input, output);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
    }
    state.SetComplexityN(size);
    state.SetBytesProcessed(state.iterations() * size);
}

void FindingsOffOn(benchmark::State& state, const std::string& name) {
    const fs::path input = gInputs / name;
    const fs::path output = gScratch / (name + ".xml");
    std::vector<double> off;
    std::vector<double> on;
    bool on_first = false;
    for (auto _ : state) {
        double seconds[2] = {0, 0};  // without, with
        // Which of the two goes first alternates, so that neither always finds the caches
        // as the other left them.
        for (const bool with : {on_first, !on_first}) {
            const auto t0 = Clock::now();
            const std::string failure = ConvertStages(input, output, with);
            const auto t1 = Clock::now();
            if (!failure.empty()) {
                state.SkipWithError(failure.c_str());
                return;
            }
            seconds[with ? 1 : 0] = std::chrono::duration<double>(t1 - t0).count();
        }
        on_first = !on_first;
        off.push_back(seconds[0]);
        on.push_back(seconds[1]);
        state.SetIterationTime(seconds[0] + seconds[1]);
    }
    if (off.empty()) return;
    state.counters["off_ms"] = 1e3 * Median(off);
    state.counters["on_ms"] = 1e3 * Median(on);
    state.counters["off_min_ms"] = 1e3 * *std::min_element(off.begin(), off.end());
    state.counters["on_min_ms"] = 1e3 * *std::min_element(on.begin(), on.end());
    state.counters["on_over_off"] = Median(on) / Median(off);
    state.SetBytesProcessed(state.iterations() * 2 *
                            static_cast<std::int64_t>(fs::file_size(input)));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tavren::bench::Folders folders;
    if (const int status = tavren::bench::FindFolders(argc, argv, folders)) return status;
    gInputs = folders.inputs;
    gScratch = folders.scratch;

    if (fs::exists(gInputs / "mixed.csv")) {
        benchmark::RegisterBenchmark("Mixed/vs_iconv", MixedVersusIconv)
            ->UseManualTime()
            ->MinTime(5.0)
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::string family : {"amp", "comma", "commahead"}) {
        auto* b = benchmark::RegisterBenchmark(
            family.c_str(), [family](benchmark::State& s) { ConvertFamily(s, family); });
        int sizes = 0;
        for (const int mib : {8, 16, 32, 64}) {
            if (fs::exists(gInputs / (family + "-" + std::to_string(mib) + "M.csv"))) {
                b->Arg(mib);
                ++sizes;
            }
        }
        if (sizes == 0) {
            std::fprintf(stderr, "no %s-*M.csv inputs in %s\n", family.c_str(), gInputs.c_str());
            return 2;
        }
        b->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
    }

    for (const std::string name : {"mixed.csv", "comma-64M.csv", "amp-64M.csv"}) {
        if (!fs::exists(gInputs / name)) continue;
        benchmark::RegisterBenchmark(("Findings/" + name.substr(0, name.find('.'))).c_str(),
                                     [name](benchmark::State& s) { FindingsOffOn(s, name); })
            ->UseManualTime()
            ->MinTime(3.0)
            ->Unit(benchmark::kMillisecond);
    }

    return tavren::bench::RunBenchmarks(folders);
}
