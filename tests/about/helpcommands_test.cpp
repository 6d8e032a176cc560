// SPDX-License-Identifier: MIT
// The two help commands with a stand-in viewer and a recording message box.
#include "ui/helpcommands.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <stdexcept>

#include "tests/support/recordingmessagebox.h"
#include "tests/support/servicefakes.h"

namespace tavren {
namespace {

// Runs RunHelpCommand against a recording viewer and a recording message box, then reads the
// recorded requests to see which of the two was reached and with what. Run passes the fixture's
// own window, viewer and box; every test is repeated for each command value in the instantiation
// at the end, since the expected outcome is the same for both. Two kinds of box are told apart:
// the one for missing help carries the window's caption and the Information icon, the one for a
// viewer failure carries the application title and no icon.
class HelpCommandTest : public ::testing::TestWithParam<std::uint32_t> {
  protected:
    // The caption differs from the plain title "Tavren", so a check of the box title shows which
    // of the two was used.
    HelpCommandTest() { owner_.setWindowTitle(QStringLiteral("Tavren - test caption")); }

    // Tests that need another viewer, or a window that dies early, call RunHelpCommand directly
    // instead.
    void Run(const QString& helppass) {
        RunHelpCommand(&owner_, helppass, GetParam(), viewer_, box_);
    }

    QWidget owner_;
    test::RecordingHelpViewer viewer_;
    test::RecordingMessageBox box_;
};

TEST_P(HelpCommandTest, EmptyHelpPassSaysThereIsNoHelpUnderTheCaption) {
    Run(QString());
    EXPECT_TRUE(viewer_.requests.empty());
    // The test must stop here when no box was recorded, because indexing an empty list below would
    // be undefined.
    ASSERT_EQ(box_.requests.size(), 1u);
    const MsgRequest& box = box_.requests[0];
    EXPECT_EQ(box.text, QStringLiteral("ﾍﾙﾌﾟの目次を表示できません。 "
                                       "このﾌﾟﾛｼﾞｪｸﾄに関連付けられたﾍﾙﾌﾟが存在しません。"));
    EXPECT_EQ(box.title, QStringLiteral("Tavren - test caption"));
    EXPECT_EQ(box.icon, MsgIcon::Information);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    EXPECT_EQ(box.owner, &owner_);
}

TEST_P(HelpCommandTest, AsksTheViewerWithOwnerFileCommandAndEmptyKeyword) {
    Run(QStringLiteral("/nonexistent/tavren.qhc"));
    ASSERT_EQ(viewer_.requests.size(), 1u);
    const auto& request = viewer_.requests[0];
    EXPECT_EQ(request.owner, static_cast<std::uintptr_t>(owner_.winId()));
    // Two zeros would also pass the comparison above, so the handle is checked on its own.
    EXPECT_NE(request.owner, 0u);
    EXPECT_EQ(request.helpFile, QStringLiteral("/nonexistent/tavren.qhc"));
    EXPECT_EQ(request.command, GetParam());
    EXPECT_TRUE(request.data.isEmpty());
    EXPECT_TRUE(box_.requests.empty()) << "a missing help file is the viewer's affair";
}

TEST_P(HelpCommandTest, UnreachableViewerShowsItsDescriptionUnderTheAppTitle) {
    viewer_.failure = QStringLiteral("execve: No such file or directory");
    Run(QStringLiteral("/usr/share/tavren/help/tavren.qhc"));
    EXPECT_EQ(viewer_.requests.size(), 1u);
    ASSERT_EQ(box_.requests.size(), 1u);
    EXPECT_EQ(box_.requests[0].text, QStringLiteral("execve: No such file or directory"));
    EXPECT_EQ(box_.requests[0].title, QStringLiteral("Tavren"));
    EXPECT_EQ(box_.requests[0].icon, MsgIcon::None);
    EXPECT_EQ(box_.requests[0].buttons, MsgButtons::Ok);
}

TEST_P(HelpCommandTest, FailureRaisedWhileAskingIsShownToo) {
    class ThrowingViewer final : public IHelpViewer {
      public:
        // Throwing leaves the caller without any return value, so the text can reach the box only
        // if the command catches the exception and shows its what().
        std::optional<QString> WinHelp(std::uintptr_t, const QString&, std::uint32_t,
                                       const QString&, const ViewerGaveUp&) override {
            throw std::runtime_error("viewer library missing");
        }
    } viewer;
    RunHelpCommand(&owner_, QStringLiteral("/x.qhc"), GetParam(), viewer, box_);
    ASSERT_EQ(box_.requests.size(), 1u);
    EXPECT_EQ(box_.requests[0].text, QStringLiteral("viewer library missing"));
    EXPECT_EQ(box_.requests[0].title, QStringLiteral("Tavren"));
    EXPECT_EQ(box_.requests[0].icon, MsgIcon::None);
}

TEST_P(HelpCommandTest, ViewerThatGivesUpLaterShowsItsReasonUnderTheAppTitle) {
    Run(QStringLiteral("/usr/share/tavren/help/tavren.qhc"));
    ASSERT_EQ(viewer_.requests.size(), 1u);
    EXPECT_TRUE(box_.requests.empty()) << "nothing is shown while the viewer runs";
    ASSERT_TRUE(viewer_.requests[0].gaveUp);
    // The callback is called after RunHelpCommand has returned, so whatever it uses must outlive
    // that call.
    viewer_.requests[0].gaveUp(QStringLiteral("the collection is damaged"));
    ASSERT_EQ(box_.requests.size(), 1u);
    EXPECT_EQ(box_.requests[0].text, QStringLiteral("the collection is damaged"));
    EXPECT_EQ(box_.requests[0].title, QStringLiteral("Tavren"));
    EXPECT_EQ(box_.requests[0].icon, MsgIcon::None);
    EXPECT_EQ(box_.requests[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(box_.requests[0].owner, &owner_);
}

TEST_P(HelpCommandTest, ViewerThatGivesUpAfterTheWindowIsGoneShowsABoxWithoutOwner) {
    auto window = std::make_unique<QWidget>();
    RunHelpCommand(window.get(), QStringLiteral("/x.qhc"), GetParam(), viewer_, box_);
    ASSERT_EQ(viewer_.requests.size(), 1u);
    // From here the pointer that the command was given dangles. The callback has to notice this by
    // itself, and the box with a null owner shows that it did.
    window.reset();
    viewer_.requests[0].gaveUp(QStringLiteral("gave up"));
    ASSERT_EQ(box_.requests.size(), 1u);
    EXPECT_EQ(box_.requests[0].owner, nullptr);
    EXPECT_EQ(box_.requests[0].text, QStringLiteral("gave up"));
}

// The first run must leave nothing behind that makes a second one skip the viewer, even for the
// same file.
TEST_P(HelpCommandTest, TwoRunsAskTheViewerTwice) {
    Run(QStringLiteral("/usr/share/tavren/help/tavren.qhc"));
    Run(QStringLiteral("/usr/share/tavren/help/tavren.qhc"));
    EXPECT_EQ(viewer_.requests.size(), 2u);
    EXPECT_TRUE(box_.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, HelpCommandTest,
                         ::testing::Values(HELP_CONTENTS, HELP_PARTIALKEY), [](const auto& row) {
                             // The returned text becomes part of the test's name, so it has to
                             // differ between the values and hold no spaces or punctuation.
                             return row.param == HELP_CONTENTS ? std::string("Contents")
                                                               : std::string("PartialKey");
                         });

}  // namespace
}  // namespace tavren
