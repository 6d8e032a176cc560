// SPDX-License-Identifier: MIT
// Runs the built tavren-convert as a child process in a fresh folder and checks its
// exit status, what it printed on which stream, and the files the folder holds afterwards.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "convert/convertzuxml.h"

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::StartsWith;

struct RunResult {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Starts `binary` with `args` in `dir`, with stdin from /dev/null, and collects both
// output streams until the child has closed them.
RunResult RunIn(const fs::path& dir, const std::string& binary,
                const std::vector<std::string>& args) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDONLY);
        if (chdir(dir.c_str()) != 0 || devnull < 0 || dup2(devnull, 0) < 0 ||
            dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0) {
            _exit(127);
        }
        close(outPipe[0]);
        close(errPipe[0]);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);

    RunResult result;
    std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int openStreams = 2;
    while (openStreams > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openStreams;
            }
        }
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

std::string ReadFile(const fs::path& p) {
    std::string content(fs::file_size(p), '\0');
    std::ifstream(p, std::ios::binary)
        .read(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
}

// Shift-JIS bytes of the words used below.
#define SJ_SHOHIN "\x8f\xa4\x95\x69"         // 商品
#define SJ_KAKAKU "\x89\xbf\x8a\x69"         // 価格
#define SJ_BIKO "\x94\xf5\x8d\x6c"           // 備考
#define SJ_RINGO "\x82\xe8\x82\xf1\x82\xb2"  // りんご
#define SJ_NASHI "\x97\x9c"                  // 梨
#define SJ_HINMEI "\x95\x69\x96\xbc"         // 品名

// The lines of a Shift-JIS text file, each ended with CR LF.
std::string Crlf(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text.append(line).append("\r\n");
    return text;
}

const std::string kInput = Crlf({
    SJ_SHOHIN "," SJ_KAKAKU "," SJ_BIKO,
    SJ_RINGO ",120,a<b&c",
    SJ_NASHI ",,",
});

#define XML_DECL "<?xml version= \"1.0\" encoding=\"shift-jis\" standalone=\"no\"?>"

const std::string kNamedXml = Crlf({
    XML_DECL,
    "",
    "<root>",
    "",
    "<line>",
    "     <" SJ_SHOHIN ">" SJ_RINGO "</" SJ_SHOHIN ">",
    "     <" SJ_KAKAKU ">120</" SJ_KAKAKU ">",
    "     <" SJ_BIKO ">a&lt;b&amp;c</" SJ_BIKO ">",
    "</line>",
    "",
    "<line>",
    "     <" SJ_SHOHIN ">" SJ_NASHI "</" SJ_SHOHIN ">",
    "</line>",
    "",
    "</root>",
});

// --no-header --root 品名 --line row --xsl "a&b.xsl"
const std::string kNumberedXml = Crlf({
    XML_DECL,
    "<?xml-stylesheet type=\"text/xsl\" href=\"a&b.xsl\" ?>",
    "",
    "<" SJ_HINMEI ">",
    "",
    "<row>",
    "     <td1>" SJ_SHOHIN "</td1>",
    "     <td2>" SJ_KAKAKU "</td2>",
    "     <td3>" SJ_BIKO "</td3>",
    "</row>",
    "",
    "<row>",
    "     <td1>" SJ_RINGO "</td1>",
    "     <td2>120</td2>",
    "     <td3>a&lt;b&amp;c</td3>",
    "</row>",
    "",
    "<row>",
    "     <td1>" SJ_NASHI "</td1>",
    "</row>",
    "",
    "</" SJ_HINMEI ">",
});

const std::string kCompletedLine = std::string(tavren::msg::kCompleted) + "\n";
const std::string kUsagePrefix = "tavren-convert: ";

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> inputs;  // files placed in the folder before the run
    int status;
    Matcher<const std::string&> out;
    Matcher<const std::string&> err;
    // Every file the folder holds after the run, with its content (inputs included).
    std::map<std::string, std::string> after;
};

void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

const std::map<std::string, std::string> kIn = {{"in.csv", kInput}};

class CliProcess : public ::testing::TestWithParam<CliCase> {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tavren-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_P(CliProcess, StatusStreamsAndFiles) {
    const CliCase& c = GetParam();
    for (const auto& [name, content] : c.inputs) {
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }

    const RunResult r = RunIn(dir_, TAVREN_CONVERT_BINARY, c.args);

    EXPECT_EQ(r.status, c.status);
    EXPECT_THAT(r.out, c.out);
    EXPECT_THAT(r.err, c.err);
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        found[entry.path().filename().string()] = ReadFile(entry.path());
    }
    EXPECT_EQ(found, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliProcess,
    ::testing::Values(
        CliCase{"NamedColumnsToDerivedOutput",
                {"in.csv"},
                kIn,
                0,
                Eq(kCompletedLine),
                IsEmpty(),
                {{"in.csv", kInput}, {"in.xml", kNamedXml}}},
        CliCase{"NumberedColumnsNamesAndStylesheet",
                {"--no-header", "--root", "品名", "--line=row", "--xsl", "a&b.xsl", "in.csv",
                 "out.xml"},
                kIn,
                0,
                Eq(kCompletedLine),
                IsEmpty(),
                {{"in.csv", kInput}, {"out.xml", kNumberedXml}}},
        CliCase{"QuietPrintsNothingOnSuccess",
                {"-q", "in.csv"},
                kIn,
                0,
                IsEmpty(),
                IsEmpty(),
                {{"in.csv", kInput}, {"in.xml", kNamedXml}}},
        CliCase{"EveryCsvOccurrenceReplaced",
                {"--quiet", "in.csv.csv"},
                {{"in.csv.csv", kInput}},
                0,
                IsEmpty(),
                IsEmpty(),
                {{"in.csv.csv", kInput}, {"in.xml.xml", kNamedXml}}},
        CliCase{"ExistingOutputReplaced",
                {"in.csv", "old.xml"},
                {{"in.csv", kInput}, {"old.xml", "stale content that is longer than nothing"}},
                0,
                Eq(kCompletedLine),
                IsEmpty(),
                {{"in.csv", kInput}, {"old.xml", kNamedXml}}},
        CliCase{"CapitalCsvNeedsOutput",
                {"DATA.CSV"},
                {{"DATA.CSV", kInput}},
                2,
                IsEmpty(),
                AllOf(StartsWith(kUsagePrefix), HasSubstr("OUTPUT")),
                {{"DATA.CSV", kInput}}},
        CliCase{"CapitalCsvWithOutput",
                {"-q", "DATA.CSV", "DATA.XML"},
                {{"DATA.CSV", kInput}},
                0,
                IsEmpty(),
                IsEmpty(),
                {{"DATA.CSV", kInput}, {"DATA.XML", kNamedXml}}},
        CliCase{"UnknownOption",
                {"--bogus", "in.csv"},
                kIn,
                2,
                IsEmpty(),
                StartsWith(kUsagePrefix),
                {{"in.csv", kInput}}},
        CliCase{"NoInput", {}, {}, 2, IsEmpty(), StartsWith(kUsagePrefix), {}},
        CliCase{"TooManyArguments",
                {"in.csv", "out.xml", "extra.xml"},
                kIn,
                2,
                IsEmpty(),
                StartsWith(kUsagePrefix),
                {{"in.csv", kInput}}},
        CliCase{"MissingInputFile",
                {"-q", "missing.csv"},
                {},
                1,
                IsEmpty(),
                AllOf(StartsWith(std::string(tavren::msg::kInputUnreadable)), EndsWith("\n")),
                {}},
        CliCase{"OutputFolderMissing",
                {"in.csv", "no-such-folder/out.xml"},
                kIn,
                1,
                IsEmpty(),
                StartsWith(std::string(tavren::msg::kOutputUnwritable)),
                {{"in.csv", kInput}}},
        CliCase{"EmptyRootName",
                {"--root", "", "in.csv"},
                kIn,
                1,
                IsEmpty(),
                StartsWith(std::string(tavren::msg::kMissingTag)),
                {{"in.csv", kInput}}},
        CliCase{"Help",
                {"--help"},
                {},
                0,
                AllOf(HasSubstr("Usage: tavren-convert"), HasSubstr("--no-header"),
                      HasSubstr("--xsl HREF")),
                IsEmpty(),
                {}},
        CliCase{"Version",
                {"--version"},
                {},
                0,
                Eq("tavren-convert " TAVREN_VERSION "\n"),
                IsEmpty(),
                {}}),
    [](const ::testing::TestParamInfo<CliCase>& p) { return std::string(p.param.name); });

}  // namespace
