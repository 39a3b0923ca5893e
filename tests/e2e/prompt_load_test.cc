// The question under load: long bursts of typed characters and of escape
// sequences, and Ctrl+C in the middle of a sequence. The answer keeps its
// first 255 characters and nothing else is lost; the terminal is given
// back every time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/decurly_dialogue.h"

namespace decurly::e2e {
namespace {

constexpr int kBurst = 10000;
constexpr int kAnswerCapacity = 255;
// Code 0, what a key without a character is stored as, shows as a blank.
constexpr std::string_view kCodeZeroGlyph = " ";

std::string repeated(std::string_view text, int times) {
  std::string all;
  all.reserve(text.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Five keys without a character, then five that each erase one: a group
// leaves the answer as it found it.
std::string keys_that_cancel_out() {
  return std::string(key::kUp) + std::string(key::kF1) + std::string(key::kDelete) +
         std::string(key::kF5) + std::string(key::kCtrlLeft) + std::string(key::kLeft) +
         std::string(key::kLeftApplicationMode) + std::string(key::kLeft) +
         std::string(key::kLeftApplicationMode) + std::string(key::kBackspace);
}

class PromptLoadTest : public DialogueTest {
 protected:
  void SetUp() override {
    output_before_ = make_existing_output();
    start({"in.txt", "out.txt"});
    ASSERT_TRUE(wait_for_the_question());
  }

  void expect_conversion() {
    expect_end(ChildEnd::exited_with(0));
    EXPECT_TRUE(screen().shows(shown::kDone)) << screen().dump();
    EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kConverted);
  }

  FileState output_before_;
};

TEST_F(PromptLoadTest, ABurstOfTenThousandCharactersKeepsExactlyTheFirst255) {
  // Letters and digits in turn, so a character lost or doubled anywhere
  // shifts all that follow.
  constexpr std::string_view kCycle =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string burst;
  for (int i = 0; i < kBurst; ++i) burst += kCycle[static_cast<size_t>(i) % kCycle.size()];
  session().send_keys(burst);
  ASSERT_TRUE(wait_for_the_echo(burst.substr(0, kAnswerCapacity)));
  session().send_keys(key::kEnter);
  // Not an answer: the question again, below the four lines the echo took.
  ASSERT_TRUE(wait_for_the_question(2));
  EXPECT_EQ(answer_start_.line, 10);
  session().send_keys("n");
  session().send_keys(key::kEnter);
  expect_end(ChildEnd::exited_with(0));
  EXPECT_EQ(state_of("out.txt"), output_before_);
}

TEST_F(PromptLoadTest, ABurstWhoseAnswerIsItsTwoHundredFiftyFifthCharacter) {
  // The answer's first field skips tabs: it is "y" only if all 254 tabs and
  // the "y" were kept and none of the 9,745 "z" after them.
  const std::string burst = std::string(254, '\t') + "y" + std::string(kBurst - 255, 'z');
  session().send_keys(burst);
  ASSERT_TRUE(wait_for_the_echo(repeated(shown::kTabGlyph, 254) + "y"));
  session().send_keys(key::kEnter);
  expect_conversion();
}

TEST_F(PromptLoadTest, AStreamOfEscapeSequencesIsDecodedKeyByKey) {
  // 3,600 bytes, which the terminal takes in one write, so that no sequence
  // is split by a wait long enough to read its Escape as the Escape key.
  // Any sequence decoded wrongly would leave characters in the answer.
  session().send_keys(repeated(keys_that_cancel_out(), 100) + "y");
  ASSERT_TRUE(wait_for_the_echo("y"));
  session().send_keys(key::kEnter);
  expect_conversion();
}

TEST_F(PromptLoadTest, KeysWithoutACharacterFillTheAnswerAndEscapeErasesItAll) {
  // 300 keys: 255 stored as code 0, the rest and a "y" dropped.
  session().send_keys(repeated(key::kUp, 300) + "y");
  ASSERT_TRUE(wait_for_the_echo(repeated(kCodeZeroGlyph, kAnswerCapacity)));
  // Erasing 255 characters goes back across three line ends.
  session().send_keys(key::kEscape);
  ASSERT_TRUE(wait_for_the_echo(""));
  session().send_keys("y");
  ASSERT_TRUE(wait_for_the_echo("y"));
  session().send_keys(key::kEnter);
  expect_conversion();
}

TEST_F(DialogueTest, CtrlCInTheMiddleOfAnEscapeSequenceEndsTheRun) {
  const std::string kStarts[] = {
      std::string(key::kEscape),
      std::string(key::kControlSequenceIntroducer),
      std::string(key::kControlSequenceIntroducer) + "1;5",
      std::string(key::kSingleShiftThree),
      std::string(key::kControlSequenceIntroducer) + "15",
      // Half way through a stream of sequences.
      repeated(keys_that_cancel_out(), 50) + std::string(key::kControlSequenceIntroducer),
  };
  for (const std::string& start_of_sequence : kStarts) {
    // Ctrl+C in the same write, or once decurly has read the sequence's
    // start (and waits for the rest).
    for (const bool same_write : {true, false}) {
      SCOPED_TRACE(::testing::PrintToString(start_of_sequence.substr(0, 8)) +
                   (same_write ? " with Ctrl+C in the same write" : " then Ctrl+C"));
      const FileState output_before = make_existing_output();
      start({"in.txt", "out.txt"});
      ASSERT_TRUE(wait_for_the_question());
      if (same_write) {
        session().send_keys(start_of_sequence + std::string(key::kCtrlC));
      } else {
        session().send_keys(start_of_sequence);
        ASSERT_TRUE(session().wait_until([&] { return session().unread_input() == 0; },
                                         "decurly to read the start of the sequence"));
        session().send_keys(key::kCtrlC);
      }
      expect_end(ChildEnd::killed_by(SIGINT));
      EXPECT_FALSE(screen().shows(shown::kDone));
      EXPECT_EQ(lines_showing(screen(), question_for("OUT.TXT")), 1);
      EXPECT_EQ(state_of("out.txt"), output_before);
    }
  }
}

}  // namespace
}  // namespace decurly::e2e
