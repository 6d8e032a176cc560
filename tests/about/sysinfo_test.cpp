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

// StartSysInfo over stand-ins.
class StartSysInfoTest : public ::testing::Test {
  protected:
    static constexpr const char* kFolderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";

    void Run() { StartSysInfo(services_, nullptr); }

    bool SecondEntryRead() const {
        return std::find(registry_.opened.begin(), registry_.opened.end(), kFolderKey) !=
               registry_.opened.end();
    }
    void ExpectMessage() const {
        ASSERT_EQ(box_.requests.size(), 1u);
        EXPECT_EQ(box_.requests[0].text, QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"));
        EXPECT_EQ(box_.requests[0].title, QStringLiteral("Tavren"));
        EXPECT_EQ(box_.requests[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(box_.requests[0].icon, MsgIcon::None);
    }
    static QString InFolder(const QString& folder) {
        return folder + QDir::separator() + QStringLiteral("MSINFO32.EXE");
    }

    FakeRegistry registry_;
    test::FakeFileTest files_;
    test::RecordingLauncher launcher_;
    test::RecordingMessageBox box_;
    SysInfoServices services_{registry_, files_, launcher_, box_};
};

TEST_F(StartSysInfoTest, FirstEntryIsStartedWithoutFileTestAndSecondNeverRead) {
    registry_.Set(kKey, "PATH", Text("/usr/bin/sys info tool"));
    registry_.Set(kFolderKey, "MSINFO", Text("/opt"));
    Run();
    EXPECT_EQ(launcher_.launched, QStringList{"/usr/bin/sys info tool"});
    EXPECT_TRUE(files_.asked.isEmpty());
    EXPECT_FALSE(SecondEntryRead());
    EXPECT_TRUE(box_.requests.empty());
}

TEST_F(StartSysInfoTest, FirstEntryThatFailsToStartGivesMessageAndSecondNeverRead) {
    registry_.Set(kKey, "PATH", Text("/no/such/tool"));
    registry_.Set(kFolderKey, "MSINFO", Text("/opt"));
    files_.visible << InFolder("/opt");
    launcher_.failing << "/no/such/tool";
    Run();
    EXPECT_EQ(launcher_.launched, QStringList{"/no/such/tool"});
    EXPECT_FALSE(SecondEntryRead());
    ExpectMessage();
}

TEST_F(StartSysInfoTest, FirstEntryOfOtherTypeStartsEmptyCommandLine) {
    registry_.Set(kKey, "PATH", FakeRegistry::Value{REG_BINARY, {0x2F, 0x62}});
    registry_.Set(kFolderKey, "MSINFO", Text("/opt"));
    files_.visible << InFolder("/opt");
    launcher_.failing << "";
    Run();
    EXPECT_EQ(launcher_.launched, QStringList{""});
    EXPECT_FALSE(SecondEntryRead());
    ExpectMessage();
}

TEST_F(StartSysInfoTest, SecondEntryFolderWithToolStartsFolderAndName) {
    registry_.Set(kFolderKey, "MSINFO", Text("/opt/tools"));
    files_.visible << InFolder("/opt/tools");
    Run();
    EXPECT_EQ(files_.asked, QStringList{"/opt/tools/MSINFO32.EXE"});
    EXPECT_EQ(launcher_.launched, QStringList{"/opt/tools/MSINFO32.EXE"});
    EXPECT_TRUE(box_.requests.empty());
}

TEST_F(StartSysInfoTest, SecondEntryFolderWithoutVisibleToolGivesMessage) {
    // The file test answers no for a missing file and for a hidden one alike.
    registry_.Set(kFolderKey, "MSINFO", Text("/opt/tools"));
    Run();
    EXPECT_EQ(files_.asked, QStringList{"/opt/tools/MSINFO32.EXE"});
    EXPECT_TRUE(launcher_.launched.isEmpty());
    ExpectMessage();
}

TEST_F(StartSysInfoTest, NeitherEntryGivesMessageOverTheOwner) {
    QWidget dialog;
    StartSysInfo(services_, &dialog);
    EXPECT_TRUE(launcher_.launched.isEmpty());
    EXPECT_EQ(registry_.opened.size(), 2u);
    ExpectMessage();
    EXPECT_EQ(box_.requests[0].owner, &dialog);
}

TEST_F(StartSysInfoTest, FullBufferOnFirstEntryGivesMessageAndSecondNeverRead) {
    registry_.Set(kKey, "PATH", FakeRegistry::Value{REG_SZ, std::vector<std::uint8_t>(1024, 'x')});
    registry_.Set(kFolderKey, "MSINFO", Text("/opt"));
    files_.visible << InFolder("/opt");
    Run();
    EXPECT_TRUE(launcher_.launched.isEmpty());
    EXPECT_FALSE(SecondEntryRead());
    EXPECT_EQ(registry_.OpenCount(), 0u);
    ExpectMessage();
}

TEST_F(StartSysInfoTest, FullBufferOnSecondEntryGivesMessage) {
    registry_.Set(kFolderKey, "MSINFO",
                  FakeRegistry::Value{REG_SZ, std::vector<std::uint8_t>(1024, 'x')});
    Run();
    EXPECT_TRUE(launcher_.launched.isEmpty());
    EXPECT_TRUE(files_.asked.isEmpty());
    ExpectMessage();
}

TEST_F(StartSysInfoTest, PressingTwiceStartsTwice) {
    registry_.Set(kKey, "PATH", Text("/usr/bin/hardinfo"));
    Run();
    Run();
    EXPECT_EQ(launcher_.launched, (QStringList{"/usr/bin/hardinfo", "/usr/bin/hardinfo"}));
    EXPECT_TRUE(box_.requests.empty());
}

TEST_F(StartSysInfoTest, FailingTwiceShowsTheMessageTwice) {
    Run();
    Run();
    EXPECT_EQ(box_.requests.size(), 2u);
    EXPECT_EQ(registry_.opened.size(), 4u);
}

}  // namespace
}  // namespace tavren
