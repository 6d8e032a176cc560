// SPDX-License-Identifier: MIT
// tavren-convert --output-dir and --each as a child process: each file's
// output, message and warnings against a run of its own on a copy of the same
// folder, the lines printed on which stream, the summary and the exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/childprocess.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using tavren::test::Crlf;
using tavren::test::ReadFile;
using tavren::test::RunIn;
using tavren::test::RunResult;
using tavren::test::TempDir;
using tavren::test::WriteFile;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

#define SJ_SHOHIN "\x8f\xa4\x95\x69"  // 商品
#define SJ_NASHI "\x97\x9c"           // 梨

const std::string kGood1 = Crlf({SJ_SHOHIN ",price", SJ_NASHI ",120"});
const std::string kGood2 = Crlf({"a,b", "1,2", "3"});
const std::string kGood3 = Crlf({"x", "a<b&c"});
// A name that is not an XML name: a warning, and nothing written with --strict.
const std::string kWarned = Crlf({"1st,b", "1,2"});
const std::string kBadBytes = Crlf({"a", "\x81"});
const std::string k202Lines = [] {
    std::vector<std::string> lines(202, "v");
    return Crlf(lines);
}();

// A file of the folder: its path and its bytes; a path ending in "/" is a folder.
struct File {
    std::string path;
    std::string bytes;
};

struct BatchCase {
    const char* name;
    std::vector<File> files;
    std::vector<std::string> options;  // the batch's own options first
    std::vector<std::string> inputs;
    int status;
    // Usage errors: what standard error holds; nothing is written then.
    const char* usage = nullptr;
};

void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << c.name;
}

void MakeFiles(const fs::path& dir, const std::vector<File>& files) {
    for (const File& f : files) {
        fs::create_directories((dir / f.path).parent_path());
        if (f.path.ends_with('/')) {
            fs::create_directories(dir / f.path);
        } else {
            WriteFile(dir / f.path, f.bytes);
        }
    }
}

// Every file under `dir`, with its bytes, sorted by path.
std::vector<std::pair<std::string, std::string>> Tree(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        tree.emplace_back(rel, e.is_regular_file() ? ReadFile(e.path()) : "/");
    }
    std::sort(tree.begin(), tree.end());
    return tree;
}

// The output that the batch gives `input`.
std::string OutputOf(const BatchCase& c, const std::string& input) {
    std::string folder;
    if (c.options[0] == "--output-dir") folder = c.options[1];
    fs::path path = input;
    std::string name = path.filename().string();
    for (std::size_t at = name.find(".csv"); at != std::string::npos; at = name.find(".csv", at))
        name.replace(at, 4, ".xml");
    return ((folder.empty() ? path.parent_path() : fs::path(folder)) / name).string();
}

// The lines of a report, one after another behind the input's path, without
// the line that names that path again.
std::string FileLine(const std::string& input, const std::string& report) {
    std::string line = input + ":";
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos) end = report.size();
        const std::string part = report.substr(start, end - start);
        if (!part.empty() && part != input) line += " " + part;
        start = end + 1;
    }
    return line + "\n";
}

class CliBatch : public ::testing::TestWithParam<BatchCase> {
  protected:
    TempDir batch_;
    TempDir alone_;
};

TEST_P(CliBatch, EachFileAsARunOfItsOwn) {
    const BatchCase& c = GetParam();
    MakeFiles(batch_.path(), c.files);
    MakeFiles(alone_.path(), c.files);
    const auto before = Tree(batch_.path());

    std::vector<std::string> args = c.options;
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const RunResult batch = RunIn(batch_.path(), TAVREN_CONVERT_BINARY, args);
    EXPECT_EQ(batch.status, c.status);

    if (c.usage != nullptr) {
        EXPECT_THAT(batch.out, IsEmpty());
        EXPECT_THAT(batch.err, HasSubstr(c.usage));
        EXPECT_EQ(Tree(batch_.path()), before) << "nothing is written";
        return;
    }

    // The same files one run at a time, with the options that are not the
    // batch's; -q left out, to see the message that the batch leaves out.
    const std::size_t own = c.options[0] == "--output-dir" ? 2 : 1;
    bool quiet = false;
    std::vector<std::string> options;
    for (std::size_t i = own; i < c.options.size(); ++i) {
        if (c.options[i] == "-q") {
            quiet = true;
        } else {
            options.push_back(c.options[i]);
        }
    }
    std::string out;
    std::string err;
    std::size_t converted = 0;
    for (const std::string& input : c.inputs) {
        std::vector<std::string> single = options;
        single.push_back(input);
        single.push_back(OutputOf(c, input));
        const RunResult alone = RunIn(alone_.path(), TAVREN_CONVERT_BINARY, single);
        if (alone.status == 0) {
            ++converted;
            // Quiet, a written document's line is there only for its warnings.
            if (!quiet || !alone.err.empty()) out += FileLine(input, alone.out + alone.err);
        } else {
            err += FileLine(input, alone.err);
        }
    }
    const std::size_t failed = c.inputs.size() - converted;
    const std::string summary =
        "変換 " + std::to_string(converted) + " 件、失敗 " + std::to_string(failed) + " 件\n";
    if (failed > 0) {
        err += summary;
    } else if (!quiet) {
        out += summary;
    }
    EXPECT_EQ(batch.out, out);
    EXPECT_EQ(batch.err, err);
    EXPECT_EQ(Tree(batch_.path()), Tree(alone_.path())) << "the same files, byte for byte";
}

const std::vector<std::string> kThree = {"in/one.csv", "in/two.csv", "in/three.csv"};
const std::vector<File> kThreeFiles = {
    {"in/one.csv", kGood1}, {"in/two.csv", kGood2}, {"in/three.csv", kGood3}, {"out/", ""}};

// The three good files with `middle` between the first two.
std::vector<File> WithMiddle(File middle) {
    std::vector<File> files = kThreeFiles;
    files.push_back(std::move(middle));
    return files;
}
std::vector<std::string> InputsWithMiddle(const std::string& middle) {
    return {"in/one.csv", middle, "in/two.csv", "in/three.csv"};
}

INSTANTIATE_TEST_SUITE_P(
    Batches, CliBatch,
    ::testing::Values(
        BatchCase{"AllGoodIntoFolder", kThreeFiles, {"--output-dir", "out"}, kThree, 0},
        BatchCase{"AllGoodBeside", kThreeFiles, {"--each"}, kThree, 0},
        BatchCase{"AllGoodWithOptions",
                  kThreeFiles,
                  {"--output-dir", "out", "--no-header", "--root", "r", "--encoding", "utf-8"},
                  kThree,
                  0},
        BatchCase{"QuietPrintsFailuresAndWarnings",
                  [] {
                      std::vector<File> files = WithMiddle({"in/bad.csv", kBadBytes});
                      files.push_back({"in/warned.csv", kWarned});
                      return files;
                  }(),
                  {"--each", "-q"},
                  {"in/one.csv", "in/bad.csv", "in/warned.csv", "in/two.csv"},
                  1},
        BatchCase{"QuietAllGood", kThreeFiles, {"--output-dir", "out", "-q"}, kThree, 0},
        BatchCase{"OneUnreadable",
                  kThreeFiles,
                  {"--output-dir", "out"},
                  InputsWithMiddle("in/missing.csv"),
                  1},
        BatchCase{"OneOf202Lines",
                  WithMiddle({"in/long.csv", k202Lines}),
                  {"--output-dir", "out"},
                  InputsWithMiddle("in/long.csv"),
                  1},
        BatchCase{"OneWithBadBytes",
                  WithMiddle({"in/bad.csv", kBadBytes}),
                  {"--each"},
                  InputsWithMiddle("in/bad.csv"),
                  1},
        BatchCase{"OneWhoseOutputCannotBeWritten",
                  [] {
                      std::vector<File> files = WithMiddle({"in/w.csv", kGood2});
                      files.push_back({"out/w.xml/", ""});  // a folder in the output's place
                      return files;
                  }(),
                  {"--output-dir", "out"},
                  InputsWithMiddle("in/w.csv"),
                  1},
        BatchCase{"OneWarned",
                  WithMiddle({"in/warned.csv", kWarned}),
                  {"--output-dir", "out"},
                  InputsWithMiddle("in/warned.csv"),
                  0},
        BatchCase{"StrictWithOneWarned",
                  WithMiddle({"in/warned.csv", kWarned}),
                  {"--output-dir", "out", "--strict"},
                  InputsWithMiddle("in/warned.csv"),
                  1},
        BatchCase{"SamePartnerFromTwoFolders",
                  {{"a/x.csv", kGood1}, {"b/x.csv", kGood2}, {"out/", ""}},
                  {"--output-dir", "out"},
                  {"a/x.csv", "b/x.csv"},
                  2,
                  "tavren-convert: a/x.csv and b/x.csv would both be written to out/x.xml; "
                  "nothing was converted.\n"},
        BatchCase{"SamePartnerButForCase",
                  {{"a.csv", kGood1}, {"A.csv", kGood2}},
                  {"--each"},
                  {"a.csv", "A.csv"},
                  2,
                  "tavren-convert: a.csv and A.csv would both be written to A.xml; "},
        BatchCase{"InputWithoutCsv",
                  {{"a.csv", kGood1}, {"B.CSV", kGood2}},
                  {"--each"},
                  {"a.csv", "B.CSV"},
                  2,
                  "tavren-convert: B.CSV holds no \".csv\" to replace by \".xml\""},
        BatchCase{"NotAFolder",
                  kThreeFiles,
                  {"--output-dir", "in/one.csv"},
                  kThree,
                  2,
                  "tavren-convert: --output-dir: in/one.csv is not a folder.\n"},
        BatchCase{"BothForms",
                  kThreeFiles,
                  {"--each", "--output-dir", "out"},
                  kThree,
                  2,
                  "tavren-convert: --each and --output-dir cannot be used together.\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// An input that is the file another input's document replaces (here through a
// link) would be read before or after it is replaced, as the runs fall.
TEST(CliBatchRefusal, AnInputThatIsAnotherInputsOutput) {
    const TempDir dir;
    WriteFile(dir / "a.csv", kGood1);
    WriteFile(dir / "a.xml", "old");
    fs::create_symlink("a.xml", dir / "b.csv");
    const RunResult r = RunIn(dir.path(), TAVREN_CONVERT_BINARY, {"--each", "a.csv", "b.csv"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_THAT(r.err, HasSubstr("tavren-convert: b.csv is the file that the document of a.csv "
                                 "replaces; nothing was converted.\n"));
    EXPECT_EQ(ReadFile(dir / "a.xml"), "old");
}

// Three operands without a batch option stay a usage error, and write nothing.
TEST(CliBatchRefusal, ThreeOperandsWithoutABatchOption) {
    const TempDir dir;
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) WriteFile(dir / name, kGood1);
    const RunResult r = RunIn(dir.path(), TAVREN_CONVERT_BINARY, {"a.csv", "b.csv", "c.csv"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("The following argument was not expected: c.csv"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.csv", "b.csv", "c.csv"}));
}

}  // namespace
