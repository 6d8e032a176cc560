// SPDX-License-Identifier: MIT
// GetKeyValue and StartSysInfo over stand-in services.
#include "ui/sysinfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

#include "tests/support/recordingmessagebox.h"
#include "tests/support/servicefakes.h"

namespace tavren {
namespace {

using test::FakeRegistry;
using test::Text;

const std::string kKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";

enum class Outcome { True, False, Throws };

struct KeyValueCase {
    const char* name;
    bool keyExists;
    std::optional<FakeRegistry::Value> value;  // the value "PATH", if present
    QString keyValIn;
    Outcome outcome;
    QString keyValOut;
};

void PrintTo(const KeyValueCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t byte) {
    return std::vector<std::uint8_t>(size, byte);
}

class GetKeyValueTest : public ::testing::TestWithParam<KeyValueCase> {};

TEST_P(GetKeyValueTest, ReadsTheValueAndClosesTheKey) {
    const KeyValueCase& c = GetParam();
    FakeRegistry registry;
    if (c.keyExists) registry.AddKey(kKey);
    if (c.value) registry.Set(kKey, "PATH", *c.value);

    QString keyVal = c.keyValIn;
    bool result = false;
    bool threw = false;
    try {
        result = GetKeyValue(registry, HKEY_LOCAL_MACHINE, QString::fromStdString(kKey),
                             QStringLiteral("PATH"), keyVal);
    } catch (const KeyValueError&) {
        threw = true;
    }

    switch (c.outcome) {
        case Outcome::True:
            EXPECT_FALSE(threw);
            EXPECT_TRUE(result);
            break;
        case Outcome::False:
            EXPECT_FALSE(threw);
            EXPECT_FALSE(result);
            break;
        case Outcome::Throws:
            EXPECT_TRUE(threw);
            break;
    }
    if (!threw) {
        EXPECT_EQ(keyVal, c.keyValOut);
    }
    EXPECT_EQ(registry.OpenCount(), 0u) << "the key must be closed on every path";
    ASSERT_EQ(registry.opened.size(), 1u);
    EXPECT_EQ(registry.lastOptions, 0u);
    EXPECT_EQ(registry.lastAccess, 0x2003Fu);
    if (c.keyExists) {
        EXPECT_EQ(registry.lastBufferSize, 1024u);
        EXPECT_EQ(registry.closeCalls, 1);
    } else {
        EXPECT_EQ(registry.closeCalls, 0) << "a key that did not open is not closed";
    }
}

std::vector<std::uint8_t> TextWithoutZero(std::size_t size) {
    return Filled(size, 'a');
}

INSTANTIATE_TEST_SUITE_P(
    FailureHandlingAndTypes, GetKeyValueTest,
    ::testing::Values(
        // Neither entry present or readable: the key or the value is missing.
        KeyValueCase{"KeyMissing", false, std::nullopt, "old", Outcome::False, ""},
        KeyValueCase{"ValueMissing", true, std::nullopt, "old", Outcome::False, ""},
        // An entry that names a file that cannot be started still reads.
        KeyValueCase{"TextReadsWithoutItsZero", true, Text("/no/such/tool"), "", Outcome::True,
                     "/no/such/tool"},
        // Another type counts as read and keeps the caller's value.
        KeyValueCase{"BinaryKeepsCallersValue", true, FakeRegistry::Value{REG_BINARY, {1, 2, 3}},
                     "kept", Outcome::True, "kept"},
        KeyValueCase{"ExpandStringKeepsCallersValue", true,
                     FakeRegistry::Value{REG_EXPAND_SZ, {'x', 0}}, "", Outcome::True, ""},
        // A folder entry: the text as stored.
        KeyValueCase{"FolderText", true, Text("/opt/msinfo"), "", Outcome::True, "/opt/msinfo"},
        // The whole buffer of text without a zero byte raises a failure.
        KeyValueCase{"FullBufferWithoutZeroThrows", true,
                     FakeRegistry::Value{REG_SZ, TextWithoutZero(1024)}, "", Outcome::Throws, ""},
        // Longer than the buffer: not found.
        KeyValueCase{"LongerThanBufferIsNotFound", true,
                     FakeRegistry::Value{REG_SZ, TextWithoutZero(1025)}, "old", Outcome::False, ""},
        // Text ends at the first zero byte; without one it ends at the buffer's
        // zero filling.
        KeyValueCase{"TextEndsAtFirstZero", true,
                     FakeRegistry::Value{REG_SZ, {'a', 'b', 0, 'c', 0}}, "", Outcome::True, "ab"},
        KeyValueCase{"ShortTextWithoutZero", true, FakeRegistry::Value{REG_SZ, {'a', 'b'}}, "",
                     Outcome::True, "ab"},
        KeyValueCase{"LongestText", true,
                     [] {
                         auto v = TextWithoutZero(1023);
                         v.push_back(0);
                         return FakeRegistry::Value{REG_SZ, v};
                     }(),
                     "", Outcome::True, QString(1023, QLatin1Char('a'))},
        KeyValueCase{"Utf8Text", true, Text("/usr/bin/\xE6\x83\x85\xE5\xA0\xB1"), "", Outcome::True,
                     QStringLiteral("/usr/bin/情報")},
        // REG_DWORD: unsigned decimal, least significant byte first.
        KeyValueCase{"Dword261", true, FakeRegistry::Value{REG_DWORD, {0x05, 0x01, 0, 0}}, "",
                     Outcome::True, "261"},
        KeyValueCase{"DwordTopBitIsUnsigned", true,
                     FakeRegistry::Value{REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}}, "", Outcome::True,
                     "4294967295"}),
    [](const auto& row) { return std::string(row.param.name); });

// StartSysInfo over stand-ins: what the two entries hold, which files the file
// test sees and which programs fail to start; then what was started, which
// files were tested, which keys were opened and how many messages were shown.
const std::string kFolderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";

struct StartCase {
    const char* name;
    std::optional<FakeRegistry::Value> path{};    // "PATH" of the first entry's key
    std::optional<FakeRegistry::Value> folder{};  // "MSINFO" of the second entry's key
    QStringList visible{};                        // files the file test sees
    QStringList failing{};                        // programs that fail to start
    int presses = 1;                              // how often the command runs
    bool owned = false;                           // run with an owner window
    QStringList launched{};
    QStringList asked{};
    std::vector<std::string> opened{};
    std::size_t messages = 0;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartSysInfoTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartSysInfoTest, StartsTheToolOrSaysItCannot) {
    const StartCase& c = GetParam();
    FakeRegistry registry;
    if (c.path) registry.Set(kKey, "PATH", *c.path);
    if (c.folder) registry.Set(kFolderKey, "MSINFO", *c.folder);
    test::FakeFileTest files;
    files.visible = c.visible;
    test::RecordingLauncher launcher;
    launcher.failing = c.failing;
    test::RecordingMessageBox box;
    QWidget dialog;
    QWidget* const owner = c.owned ? &dialog : nullptr;

    for (int i = 0; i < c.presses; ++i) StartSysInfo({registry, files, launcher, box}, owner);

    EXPECT_EQ(launcher.launched, c.launched);
    EXPECT_EQ(files.asked, c.asked);
    EXPECT_EQ(registry.opened, c.opened);
    EXPECT_EQ(registry.OpenCount(), 0u) << "every key opened is closed";
    ASSERT_EQ(box.requests.size(), c.messages);
    for (const MsgRequest& shown : box.requests) {
        EXPECT_EQ(shown.text, QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"));
        EXPECT_EQ(shown.title, QStringLiteral("Tavren"));
        EXPECT_EQ(shown.buttons, MsgButtons::Ok);
        EXPECT_EQ(shown.icon, MsgIcon::None);
        EXPECT_EQ(shown.owner, owner);
    }
}

const FakeRegistry::Value kFullBuffer{REG_SZ, std::vector<std::uint8_t>(1024, 'x')};

INSTANTIATE_TEST_SUITE_P(Entries, StartSysInfoTest,
                         ::testing::Values(
                             // The first entry is started as it stands, without a file test; the
                             // second is then never read.
                             StartCase{.name = "FirstEntryStartedWithoutFileTest",
                                       .path = Text("/usr/bin/sys info tool"),
                                       .folder = Text("/opt"),
                                       .launched = {"/usr/bin/sys info tool"},
                                       .opened = {kKey}},
                             StartCase{.name = "FirstEntryFailingToStartGivesMessage",
                                       .path = Text("/no/such/tool"),
                                       .folder = Text("/opt"),
                                       .visible = {"/opt/MSINFO32.EXE"},
                                       .failing = {"/no/such/tool"},
                                       .launched = {"/no/such/tool"},
                                       .opened = {kKey},
                                       .messages = 1},
                             StartCase{.name = "FirstEntryOfOtherTypeStartsEmptyCommandLine",
                                       .path = FakeRegistry::Value{REG_BINARY, {0x2F, 0x62}},
                                       .folder = Text("/opt"),
                                       .visible = {"/opt/MSINFO32.EXE"},
                                       .failing = {""},
                                       .launched = {""},
                                       .opened = {kKey},
                                       .messages = 1},
                             StartCase{.name = "FullBufferOnFirstEntryGivesMessage",
                                       .path = kFullBuffer,
                                       .folder = Text("/opt"),
                                       .visible = {"/opt/MSINFO32.EXE"},
                                       .opened = {kKey},
                                       .messages = 1},
                             // The second entry names the folder of MSINFO32.EXE, started only when
                             // the file test sees it (a missing and a hidden file alike are not).
                             StartCase{.name = "SecondEntryFolderWithToolStartsFolderAndName",
                                       .folder = Text("/opt/tools"),
                                       .visible = {"/opt/tools/MSINFO32.EXE"},
                                       .launched = {"/opt/tools/MSINFO32.EXE"},
                                       .asked = {"/opt/tools/MSINFO32.EXE"},
                                       .opened = {kKey, kFolderKey}},
                             StartCase{.name = "SecondEntryFolderWithoutVisibleToolGivesMessage",
                                       .folder = Text("/opt/tools"),
                                       .asked = {"/opt/tools/MSINFO32.EXE"},
                                       .opened = {kKey, kFolderKey},
                                       .messages = 1},
                             StartCase{.name = "FullBufferOnSecondEntryGivesMessage",
                                       .folder = kFullBuffer,
                                       .opened = {kKey, kFolderKey},
                                       .messages = 1},
                             StartCase{.name = "NeitherEntryGivesMessageOverTheOwner",
                                       .owned = true,
                                       .opened = {kKey, kFolderKey},
                                       .messages = 1},
                             // Each press of the button starts afresh.
                             StartCase{.name = "PressingTwiceStartsTwice",
                                       .path = Text("/usr/bin/hardinfo"),
                                       .presses = 2,
                                       .launched = {"/usr/bin/hardinfo", "/usr/bin/hardinfo"},
                                       .opened = {kKey, kKey}},
                             StartCase{.name = "FailingTwiceShowsTheMessageTwice",
                                       .presses = 2,
                                       .opened = {kKey, kFolderKey, kKey, kFolderKey},
                                       .messages = 2}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tavren
