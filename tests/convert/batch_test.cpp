// SPDX-License-Identifier: MIT
// The planning of a batch (outputs, and the batches refused before anything
// is written) and its runner (reports in the order of the inputs, each the
// report of a run of its own, a stop that finishes the files in hand).
#include "convert/batch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/runs.h"

namespace tavren {
namespace {

namespace fs = std::filesystem;
using test::Crlf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// One row of the planning table. With a refusal, only the two positions are compared; with None,
// only the outputs are, one for each input in the same order. The defaults let a row name just the
// members it needs.
struct PlanCase {
    const char* what;
    std::vector<std::string> inputs;      // relative to a fresh folder holding in/ and out/
    std::string folder = {};              // relative too; empty: beside each input
    std::vector<std::string> files = {};  // empty files made first
    std::vector<std::string> links = {};  // then "name>target" symbolic links
    BatchRefusal refusal = BatchRefusal::None;
    // Positions in inputs, counted from 0. Where a single input is at fault both hold its
    // position, as 1 and 1 for in/B.CSV in NoCsvInName.
    std::size_t first = 0, second = 0;      // with a refusal
    std::vector<std::string> outputs = {};  // without one
};

// GoogleTest finds this by the argument's type and prints the case's name in place of its raw
// bytes.
void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.what;
}

class Plan : public testing::TestWithParam<PlanCase> {
  protected:
    // The folders come first, since the files and links of a case are made below them. The inputs
    // themselves are mostly not created: planning works on paths whose files need not exist.
    void SetUp() override {
        fs::create_directory(dir_.path() / "in");
        fs::create_directory(dir_.path() / "out");
        for (const std::string& file : GetParam().files) WriteFile(dir_.path() / file, "");
        for (const std::string& link : GetParam().links) {
            // Splits at the first '>': "in/b.xml>a.xml" makes the link in/b.xml with the target
            // "a.xml". The target is stored as written, so it is resolved from the link's own
            // folder and means in/a.xml.
            const std::size_t gt = link.find('>');
            fs::create_symlink(link.substr(gt + 1), dir_.path() / link.substr(0, gt));
        }
    }
    // An empty path stays empty, because an empty folder asks for outputs beside the inputs.
    // Joined to dir_ it would name the temporary folder instead.
    std::string At(const std::string& relative) const {
        return relative.empty() ? relative : (dir_.path() / relative).string();
    }
    TempDir dir_;
};

TEST_P(Plan, OutputsOrRefusal) {
    const PlanCase& c = GetParam();
    std::vector<std::string> inputs;
    for (const std::string& input : c.inputs) inputs.push_back(At(input));
    // Options of the whole batch: the loop at the end looks for these two values in each planned
    // job.
    ConvertJob options;
    options.roottag = "r";
    options.strict = true;
    const BatchPlan plan = PlanBatch(inputs, options, At(c.folder));
    // Fatal on a mismatch, since what is compared next depends on which kind of plan came back.
    ASSERT_EQ(plan.refusal, c.refusal);
    if (c.refusal != BatchRefusal::None) {
        EXPECT_EQ(plan.first, c.first);
        EXPECT_EQ(plan.second, c.second);
        return;
    }
    // Fatal as well: the loop indexes jobs by the positions of the expected outputs.
    ASSERT_EQ(plan.jobs.size(), c.outputs.size());
    for (std::size_t i = 0; i < c.outputs.size(); ++i) {
        EXPECT_EQ(plan.jobs[i].csvpass, inputs[i]);
        // Compared as text, so the form of the path counts too. For b.csv.csv into out the result
        // is out/b.xml.xml: both parts of the file name change, while the x.csv folder of another
        // case leaves no trace in its output.
        EXPECT_EQ(plan.jobs[i].xmlpass, At(c.outputs[i]));
        EXPECT_EQ(plan.jobs[i].roottag, "r");
        EXPECT_TRUE(plan.jobs[i].strict);
    }
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores. The SameOutput rows reach one output by different ways: a repeated input, equal
// names from two folders, names differing in case, a detour through "..", and a link to an
// existing output. An input that is its own output is planned without refusal, while one that is
// another input's output is refused.
INSTANTIATE_TEST_SUITE_P(Batches, Plan,
                         testing::Values(PlanCase{.what = "Beside",
                                                  .inputs = {"in/a.csv", "in/b.csv"},
                                                  .outputs = {"in/a.xml", "in/b.xml"}},
                                         PlanCase{.what = "IntoFolder",
                                                  .inputs = {"in/a.csv", "b.csv.csv"},
                                                  .folder = "out",
                                                  .outputs = {"out/a.xml", "out/b.xml.xml"}},
                                         PlanCase{.what = "FolderNamedCsvNotInOutputName",
                                                  .inputs = {"x.csv/a.csv"},
                                                  .folder = "out",
                                                  .outputs = {"out/a.xml"}},
                                         PlanCase{.what = "NoCsvInName",
                                                  .inputs = {"in/a.csv", "in/B.CSV"},
                                                  .refusal = BatchRefusal::NoPartnerPath,
                                                  .first = 1,
                                                  .second = 1},
                                         PlanCase{.what = "NoCsvInFileNameIntoFolder",
                                                  .inputs = {"x.csv/data"},
                                                  .folder = "out",
                                                  .refusal = BatchRefusal::NoPartnerPath,
                                                  .first = 0,
                                                  .second = 0},
                                         PlanCase{.what = "SameInputTwice",
                                                  .inputs = {"in/a.csv", "in/b.csv", "in/a.csv"},
                                                  .refusal = BatchRefusal::SameOutput,
                                                  .first = 0,
                                                  .second = 2},
                                         PlanCase{.what = "SameNameFromTwoFolders",
                                                  .inputs = {"in/x.csv", "out/x.csv"},
                                                  .folder = "out",
                                                  .refusal = BatchRefusal::SameOutput,
                                                  .first = 0,
                                                  .second = 1},
                                         PlanCase{.what = "NamesDifferingInCase",
                                                  .inputs = {"in/a.csv", "in/A.csv"},
                                                  .refusal = BatchRefusal::SameOutput,
                                                  .first = 0,
                                                  .second = 1},
                                         PlanCase{.what = "OneFolderByTwoPaths",
                                                  .inputs = {"in/a.csv", "out/../in/a.csv"},
                                                  .refusal = BatchRefusal::SameOutput,
                                                  .first = 0,
                                                  .second = 1},
                                         PlanCase{.what = "OneFileByTwoNames",
                                                  .inputs = {"in/a.csv", "in/b.csv"},
                                                  .files = {"in/a.xml"},
                                                  .links = {"in/b.xml>a.xml"},
                                                  .refusal = BatchRefusal::SameOutput,
                                                  .first = 0,
                                                  .second = 1},
                                         PlanCase{.what = "InputIsAnotherOutput",
                                                  .inputs = {"in/a.csv", "in/b.csv"},
                                                  .files = {"in/a.xml"},
                                                  .links = {"in/b.csv>a.xml"},
                                                  .refusal = BatchRefusal::InputIsOutput,
                                                  .first = 0,
                                                  .second = 1},
                                         PlanCase{.what = "InputIsItsOwnOutputLeftToItsRun",
                                                  .inputs = {"in/a.csv"},
                                                  .files = {"in/a.xml"},
                                                  .links = {"in/a.csv>a.xml"},
                                                  .outputs = {"in/a.xml"}}),
                         [](const auto& p) { return std::string(p.param.what); });

// A batch of inputs good and bad, each report compared with a run of its own.
class Runner : public testing::TestWithParam<unsigned> {
  protected:
    void SetUp() override {
        const std::string good = Crlf({"a,b", "1,2"});
        // Of the 24 inputs, 3, 10 and 17 are missing, and 1, 6, 11, 16 and 21 hold a bad byte. The
        // two groups do not overlap, which leaves 16 good files spread between the failing ones.
        for (int i = 0; i < 24; ++i) {
            const fs::path input = dir_.path() / ("f" + std::to_string(i) + ".csv");
            // Every seventh input unreadable (not there), every fifth with bad bytes.
            if (i % 7 == 3) {
                // The path is listed although no file is written, so that the batch has a job that
                // fails on reading.
                inputs_.push_back(input.string());
                continue;
            }
            // In Shift JIS 0x81 opens a two-byte code, and here no valid second byte follows it.
            WriteFile(input, i % 5 == 1 ? Crlf({"a", "\x81"}) : good);
            inputs_.push_back(input.string());
        }
        // An empty folder puts each output beside its input. The size check below stops the test
        // if the plan was refused.
        jobs_ = PlanBatch(inputs_, {}, "").jobs;
        ASSERT_EQ(jobs_.size(), inputs_.size());
    }
    TempDir dir_;
    // Shares its positions with jobs_: inputs_[i] is the input of jobs_[i].
    std::vector<std::string> inputs_;
    std::vector<ConvertJob> jobs_;
};

TEST_P(Runner, ReportsInInputOrderAsRunsOfTheirOwn) {
    std::vector<BatchResult> got;
    {
        // The inner block ends the runner before the reports and the outputs are examined.
        BatchRunner runner(jobs_, GetParam());
        while (!runner.Finished()) {
            // Next may come back empty when no report is ready within 50 ms, so an empty result
            // does not end the loop; Finished does.
            if (auto result = runner.Next(std::chrono::milliseconds(50))) {
                got.push_back(std::move(*result));
            }
        }
        // Failing files count as taken too: a bad input must not end the batch early.
        EXPECT_EQ(runner.taken(), jobs_.size());
    }
    // The loop below pairs got[i] with jobs_[i], which would go out of range with a report
    // missing.
    ASSERT_EQ(got.size(), jobs_.size());
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        const std::string written = ReadFile(jobs_[i].xmlpass);
        // The same job once more, alone, into another file.
        ConvertJob alone = jobs_[i];
        // A separate output keeps the batch's own document from being overwritten by the second
        // run.
        alone.xmlpass = (dir_.path() / "alone.xml").string();
        // Clears the document of the round before. Without this, a job that fails would be
        // compared with the output of an earlier good one. Removing a file that is not there is no
        // error.
        fs::remove(alone.xmlpass);
        const std::vector<test::Shown> shown = test::RunJob(alone);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(got[i].outcome, shown[0].outcome) << inputs_[i];
        EXPECT_EQ(got[i].text, shown[0].text) << inputs_[i];
        EXPECT_EQ(written, ReadFile(alone.xmlpass)) << inputs_[i];
    }
}

// One worker takes the files one after another; with 3 or 8 a later file can be done before an
// earlier one, and the reports must still come in input order.
INSTANTIATE_TEST_SUITE_P(Workers, Runner, testing::Values(1u, 3u, 8u));

// A plain TEST_F on the parameterised fixture: it runs once, with the worker count fixed at 2, and
// must not call GetParam().
TEST_F(Runner, StopFinishesTheFilesInHandAndStartsNoOther) {
    BatchRunner runner(jobs_, 2);
    // Waits for a first report, so that the stop falls in a batch that is under way.
    ASSERT_TRUE(runner.Next(std::chrono::seconds(10)).has_value());
    runner.Stop();
    std::size_t more = 0;
    // Stop does not discard the files in hand: their reports are still collected here, and
    // Finished turns true once they are through.
    while (!runner.Finished()) {
        if (runner.Next(std::chrono::milliseconds(50))) ++more;
    }
    // With two workers and a few reports each allowed to wait, far fewer than
    // the whole batch were begun.
    EXPECT_LE(1 + more, 2 * 4 + 2);
    // What was begun was also reported: no file is started and then dropped without a word.
    EXPECT_EQ(runner.taken(), 1 + more);
    std::size_t written = 0;
    for (const ConvertJob& job : jobs_) written += fs::exists(job.xmlpass) ? 1u : 0u;
    // Half the batch is 12 files, and the bound above allows at most 10 to be begun, so the two
    // limits agree.
    EXPECT_LT(written, jobs_.size() / 2);
}

// How many runs a batch of inputs of `bytes` each has in hand at once, with
// four workers: each run waits a while for the others to join it.
std::size_t MostAtOnce(const fs::path& dir, std::uintmax_t bytes) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) {
        const fs::path input = dir / ("big" + std::to_string(i) + ".csv");
        // The file is made empty and then stretched, which gives it the size that the runner sees
        // without writing that much data. The content does not matter, as the conversion below
        // reads nothing.
        WriteFile(input, "");
        fs::resize_file(input, bytes);  // sparse: no disk taken
        inputs.push_back(input.string());
    }
    // These four are shared by the runs through the lambda's references. The runner is declared
    // after them and so is destroyed before them.
    std::mutex mutex;
    std::condition_variable joined;
    std::size_t inHand = 0;
    std::size_t most = 0;
    const BatchConvert convert = [&](ConvertJob, const ShowMessage& show) {
        std::unique_lock lock(mutex);
        // Counts this run in and keeps the highest count, both under the lock, so that no overlap
        // is missed.
        most = std::max(most, ++inHand);
        joined.notify_all();
        // Gives up the lock while waiting, which lets other runs come in and be counted. If the
        // runner holds some back, the wait ends after 100 ms and the run goes on, so the test
        // cannot hang here.
        joined.wait_for(lock, std::chrono::milliseconds(100), [&] { return inHand == 4; });
        --inHand;
        // The result is shown without the lock, so that a run is not kept from counting itself
        // while another reports.
        lock.unlock();
        show("", Outcome::Completed);
    };
    BatchRunner runner(PlanBatch(inputs, {}, "").jobs, 4, {}, convert);
    while (!runner.Finished()) runner.Next(std::chrono::milliseconds(50));
    return most;
}

// With four workers, small files all run together, files of 60 MiB two at a time and files of 200
// MiB singly. The last case also shows that an input too large to share is still run. The three
// calls use the same folder and set big0.csv to big3.csv to a new size each time.
TEST(BatchMemory, LargeInputsWaitWhileOthersAreHeld) {
    const TempDir dir;
    EXPECT_EQ(MostAtOnce(dir.path(), 1000), 4u);
    EXPECT_EQ(MostAtOnce(dir.path(), std::uintmax_t{60} << 20), 2u);
    EXPECT_EQ(MostAtOnce(dir.path(), std::uintmax_t{200} << 20), 1u);
}

// Only bounds are tested for more than one file, so the test does not depend on the exact number
// chosen. For a single file the two bounds meet and the answer must be 1.
TEST(BatchWorkers, AtLeastOneAtMostOnePerFileAndTheBound) {
    EXPECT_EQ(BatchWorkers(1), 1u);
    EXPECT_GE(BatchWorkers(1000), 1u);
    EXPECT_LE(BatchWorkers(1000), kMaxBatchWorkers);
    EXPECT_LE(BatchWorkers(2), 2u);
}

}  // namespace
}  // namespace tavren
