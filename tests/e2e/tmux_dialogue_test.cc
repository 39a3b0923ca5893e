// decurly in tmux, driven the way a person drives it: keys by name with
// send-keys, the screen and its colours read back with capture-pane -e.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/decurly_dialogue.h"
#include "e2e/tmux_session.h"
#include "support/scoped_directory.h"

namespace decurly::e2e {
namespace {

// The shell around decurly keeps the terminal's modes from before and
// after it and shows its exit status, then keeps the pane alive: tmux
// closes the terminal when the pane's program ends, and drops the output it
// has not processed by then. Ctrl+C reaches the shell too, which only notes
// it and waits on.
constexpr const char* kAroundDecurly =
    "trap : INT; stty -g >modes-before; \"$0\" \"$@\"; status=$?; stty -g >modes-after; "
    "printf '[exit %s]' $status; exec sleep 60";

using std::chrono::milliseconds;
constexpr milliseconds kCaptureInterval{20};

class TmuxDialogueTest : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    if (IsSkipped()) return;
    testing::write_file(directory_.file("in.txt"), kDocument);
    testing::write_file(directory_.file("out.txt"), kOldOutput);
  }

  std::unique_ptr<TmuxSession> start(int columns = 80) {
    return std::make_unique<TmuxSession>(
        SessionOptions{.argv = {"sh", "-c", kAroundDecurly, DECURLY_BINARY, "in.txt", "out.txt"},
                       .working_directory = directory_.path(),
                       .columns = columns});
  }

  // The question is up and decurly reads keys in raw mode.
  ::testing::AssertionResult wait_for_the_question(TmuxSession& tmux) {
    const ::testing::AssertionResult shown = tmux.wait_for_text(question_for("OUT.TXT"));
    if (!shown) return shown;
    const auto deadline = std::chrono::steady_clock::now() + kDefaultWait;
    while (tmux.terminal_modes().canonical() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kCaptureInterval);
    }
    if (tmux.terminal_modes().canonical()) {
      return ::testing::AssertionFailure() << "the question is shown but the terminal is not raw";
    }
    return ::testing::AssertionSuccess();
  }

  // Until line `line` of the pane is `text` exactly and, if given, the
  // cursor stands at `cursor`.
  ::testing::AssertionResult wait_for_line(TmuxSession& tmux, int line, const std::string& text,
                                           std::optional<Position> cursor = std::nullopt) {
    const auto deadline = std::chrono::steady_clock::now() + kDefaultWait;
    for (;;) {
      const EmulatedScreen screen = tmux.captured_screen();
      if (screen.row(line) == text && (!cursor || screen.cursor() == *cursor)) {
        return ::testing::AssertionSuccess();
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        return ::testing::AssertionFailure() << "line " << line << " is not \"" << text << "\""
                                             << (cursor ? " with the cursor there" : "") << "\n"
                                             << screen.dump();
      }
      std::this_thread::sleep_for(kCaptureInterval);
    }
  }

  void expect_modes_given_back() {
    EXPECT_EQ(testing::read_file(directory_.file("modes-after")),
              testing::read_file(directory_.file("modes-before")));
  }

  testing::ScopedDirectory directory_;
};

TEST_F(TmuxDialogueTest, APersonMendsATypoWithBackspaceAndAnswersYes) {
  const auto tmux = start();
  ASSERT_TRUE(wait_for_the_question(*tmux));
  const std::string question = question_for("OUT.TXT");
  tmux->send_text("u");
  ASSERT_TRUE(wait_for_line(*tmux, 6, question + "u"));
  tmux->send_key("BSpace");
  tmux->send_text("y");
  ASSERT_TRUE(wait_for_line(*tmux, 6, question + "y", Position{6, 37}));
  tmux->send_key("Enter");
  ASSERT_TRUE(tmux->wait_for_text("[exit 0]"));

  const EmulatedScreen screen = tmux->captured_screen();
  const int label = static_cast<int>(shown::kRemovingLabel.size());
  EXPECT_EQ(screen.row(2), shown::kTitleBanner);
  EXPECT_EQ(screen.row(4), std::string(shown::kRemovingLabel) + "IN.TXT");
  EXPECT_EQ(screen.row(5), std::string(shown::kCreatingLabel) + "OUT.TXT");
  EXPECT_EQ(screen.row(6), question + "y");
  EXPECT_EQ(screen.row(7), " Done");
  EXPECT_EQ(screen.row(8), "[exit 0]");
  EXPECT_TRUE(cells_have_colour(screen, {2, 1}, static_cast<int>(shown::kTitleBanner.size()),
                                palette::kBrightWhite));
  EXPECT_TRUE(cells_have_colour(screen, {4, 1}, label, palette::kBrightWhite));
  EXPECT_TRUE(cells_have_colour(screen, {4, label + 1}, 6, palette::kLightCyan));
  EXPECT_TRUE(cells_have_colour(screen, {5, label + 1}, 7, palette::kLightCyan));
  EXPECT_TRUE(
      cells_have_colour(screen, {6, 1}, static_cast<int>(question.size()) + 1, palette::kYellow));
  // capture-pane drops the blanks at a line's end, and with them their colour.
  EXPECT_TRUE(cells_have_colour(screen, {7, 1}, static_cast<int>(shown::kDone.size()) - 1,
                                palette::kLightGrey));
  expect_modes_given_back();
  EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kConverted);
}

TEST_F(TmuxDialogueTest, OnANarrowWindowAWrappedAnswerIsErasedAndAnsweredAgain) {
  // At 40 columns the answer wraps after 5 characters.
  const auto tmux = start(40);
  ASSERT_TRUE(wait_for_the_question(*tmux));
  const std::string question = question_for("OUT.TXT");
  const std::string trimmed_question = question.substr(0, question.size() - 1);
  tmux->send_text("yes please");
  ASSERT_TRUE(wait_for_line(*tmux, 8, "lease", Position{8, 6}));
  EXPECT_EQ(tmux->captured_screen().row(7), question + "yes p");
  // Back across the line end: "lease" and the "p" before it.
  for (int i = 0; i < 6; ++i) tmux->send_key("BSpace");
  ASSERT_TRUE(wait_for_line(*tmux, 7, question + "yes", Position{7, 40}));
  EXPECT_EQ(tmux->captured_screen().row(8), "");
  tmux->send_key("Escape");
  ASSERT_TRUE(wait_for_line(*tmux, 7, trimmed_question, Position{7, 36}));
  tmux->send_text("n");
  tmux->send_key("Enter");
  ASSERT_TRUE(tmux->wait_for_text("[exit 0]"));
  EXPECT_EQ(tmux->captured_screen().row(7), question + "n");
  EXPECT_EQ(tmux->captured_screen().row(8), "[exit 0]");
  expect_modes_given_back();
  EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kOldOutput);
}

TEST_F(TmuxDialogueTest, CtrlCAtTheQuestionEndsTheRunWithTheFileKept) {
  const auto tmux = start();
  ASSERT_TRUE(wait_for_the_question(*tmux));
  tmux->send_text("y");
  ASSERT_TRUE(tmux->wait_for_text(question_for("OUT.TXT") + "y"));
  tmux->send_key("C-c");
  ASSERT_TRUE(tmux->wait_for_text("[exit 130]"));
  EXPECT_FALSE(tmux->captured_screen().shows(shown::kDone));
  expect_modes_given_back();
  EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kOldOutput);
}

}  // namespace
}  // namespace decurly::e2e
