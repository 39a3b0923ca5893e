// The keys at decurly's question: Backspace and Left erase one character,
// Escape erases them all, across the line above when the answer wrapped;
// a 256th character is neither stored nor shown; a key without a character
// is stored as the character of code 0.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/decurly_dialogue.h"

namespace decurly::e2e {
namespace {

// Code 0, the character a key without one is stored as, shows as a blank.
constexpr std::string_view kCodeZeroGlyph = " ";
// Ctrl+A, stored and shown as its code page 437 glyph.
constexpr std::string_view kCtrlA = "\x01";
constexpr std::string_view kCtrlAGlyph = "\u263a";

struct Step {
  std::string keys;
  std::string echo;  // what the answer shows afterwards
};

std::string repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

enum class Outcome { kConverts, kEnds, kAsksAgain };

class PromptKeysTest : public DialogueTest {
 protected:
  // Types each step's keys and waits for its echo, then Enter.
  void answer_by_steps(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE("after " + ::testing::PrintToString(step.keys));
      session().send_keys(step.keys);
      ASSERT_TRUE(wait_for_the_echo(step.echo));
    }
    session().send_keys(key::kEnter);
  }

  void expect_outcome(Outcome outcome, const FileState& output_before) {
    if (outcome == Outcome::kAsksAgain) {
      ASSERT_TRUE(wait_for_the_question(2));
      session().send_keys("n");
      session().send_keys(key::kEnter);
    }
    expect_end(ChildEnd::exited_with(0));
    if (outcome == Outcome::kConverts) {
      EXPECT_TRUE(screen().shows(shown::kDone)) << screen().dump();
      EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kConverted);
    } else {
      EXPECT_FALSE(screen().shows(shown::kDone)) << screen().dump();
      EXPECT_EQ(state_of("out.txt"), output_before);
    }
  }
};

TEST_F(PromptKeysTest, EditingKeysChangeTheAnswerAsShown) {
  const std::string y_with_code_zero = "y" + std::string(kCodeZeroGlyph);
  struct Case {
    std::string name;
    std::vector<Step> steps;
    Outcome outcome;
  };
  const Case kCases[] = {
      {"Backspace (DEL)",
       {{"x", "x"}, {std::string(key::kBackspace), ""}, {"y", "y"}},
       Outcome::kConverts},
      {"Backspace (Ctrl+H)",
       {{"x", "x"}, {std::string(key::kCtrlH), ""}, {"y", "y"}},
       Outcome::kConverts},
      {"Left",
       {{"xy", "xy"}, {std::string(key::kLeft), "x"}, {std::string(key::kLeft), ""}, {"y", "y"}},
       Outcome::kConverts},
      {"Left in application mode",
       {{"x", "x"}, {std::string(key::kLeftApplicationMode), ""}, {"y", "y"}},
       Outcome::kConverts},
      {"Y, Backspace, N",
       {{"Y", "Y"}, {std::string(key::kBackspace), ""}, {"N", "N"}},
       Outcome::kEnds},
      {"Escape", {{"abc", "abc"}, {std::string(key::kEscape), ""}, {"y", "y"}}, Outcome::kConverts},
      {"erasing keys on an empty answer leave the question alone",
       {{std::string(key::kBackspace), ""},
        {std::string(key::kLeft) + std::string(key::kCtrlH), ""},
        {"y", "y"}},
       Outcome::kConverts},
      // Keys without a character: "y" and code 0 is not "y".
      {"Up", {{"y", "y"}, {std::string(key::kUp), y_with_code_zero}}, Outcome::kAsksAgain},
      {"F1", {{"y", "y"}, {std::string(key::kF1), y_with_code_zero}}, Outcome::kAsksAgain},
      {"F5", {{"y", "y"}, {std::string(key::kF5), y_with_code_zero}}, Outcome::kAsksAgain},
      {"Delete", {{"y", "y"}, {std::string(key::kDelete), y_with_code_zero}}, Outcome::kAsksAgain},
      {"Ctrl+Left is not Left",
       {{"y", "y"}, {std::string(key::kCtrlLeft), y_with_code_zero}},
       Outcome::kAsksAgain},
      {"code 0 is one character that Backspace removes",
       {{"y", "y"}, {std::string(key::kUp), y_with_code_zero}, {std::string(key::kBackspace), "y"}},
       Outcome::kConverts},
      {"a control character is stored and shown",
       {{"y", "y"}, {std::string(kCtrlA), "y" + std::string(kCtrlAGlyph)}},
       Outcome::kAsksAgain},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const FileState output_before = make_existing_output();
    start({"in.txt", "out.txt"});
    ASSERT_TRUE(wait_for_the_question());
    answer_by_steps(c.steps);
    expect_outcome(c.outcome, output_before);
  }
}

TEST_F(PromptKeysTest, ASequenceSplitAcrossTwoReadsIsStillOneKey) {
  // Over a slow link a sequence may come in pieces; decurly waits 100 ms for
  // the rest before it takes an Escape as the Escape key. The rest is sent
  // once decurly has read the start. A try in which the test itself took
  // that long between the two pieces (a loaded machine) shows nothing, and
  // is made again.
  constexpr std::chrono::milliseconds kLoneEscapeWait{100};
  constexpr int kTries = 20;
  for (int attempt = 1;; ++attempt) {
    const FileState output_before = make_existing_output();
    start({"in.txt", "out.txt"});
    ASSERT_TRUE(wait_for_the_question());
    session().send_keys("yx");
    ASSERT_TRUE(wait_for_the_echo("yx"));
    const auto first_piece = std::chrono::steady_clock::now();
    session().send_keys(key::kControlSequenceIntroducer);
    ASSERT_TRUE(session().wait_until([&] { return session().unread_input() == 0; },
                                     "decurly to read the start of the sequence"));
    session().send_keys(key::kLeft.substr(key::kControlSequenceIntroducer.size()));
    if (std::chrono::steady_clock::now() - first_piece >= kLoneEscapeWait) {
      ASSERT_LT(attempt, kTries) << "the test never sent the rest within "
                                 << kLoneEscapeWait.count() << " ms of the start, " << kTries
                                 << " times";
      continue;
    }
    ASSERT_TRUE(wait_for_the_echo("y"));
    session().send_keys(key::kEnter);
    expect_outcome(Outcome::kConverts, output_before);
    return;
  }
}

TEST_F(PromptKeysTest, TheTwoHundredFiftySixthCharacterIsNeitherStoredNorShown) {
  // Tabs show, and the answer's first field skips them: the answer is "y"
  // only if the "y" is the 255th character and nothing after it was stored.
  const std::string tabs(254, '\t');
  const std::string tab_glyphs = repeated(shown::kTabGlyph, 254);
  const FileState output_before = make_existing_output();
  start({"in.txt", "out.txt"});
  ASSERT_TRUE(wait_for_the_question());
  answer_by_steps({
      {tabs + "y", tab_glyphs + "y"},
      // Not shown: Backspace then erases the "y", not a "z" after it.
      {"z" + std::string(key::kBackspace), tab_glyphs},
      // Not stored either: the "y" fits again.
      {"y", tab_glyphs + "y"},
  });
  expect_outcome(Outcome::kConverts, output_before);
}

TEST_F(PromptKeysTest, ErasingGoesBackAcrossTheLineAboveWhenTheAnswerWrapped) {
  // At 40 columns the question takes 35, so the answer wraps after 5
  // characters. At the bottom of a full screen every wrap also scrolls.
  struct Case {
    std::string name;
    std::vector<std::string> command;
    bool scrolls;
  };
  const Case kCases[] = {
      {"at the top", {DECURLY_BINARY, "in.txt", "out.txt"}, false},
      {"at the bottom of a full screen",
       {"sh", "-c", "i=0; while [ $i -lt 30 ]; do echo; i=$((i+1)); done; exec \"$0\" \"$@\"",
        DECURLY_BINARY, "in.txt", "out.txt"},
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    make_existing_output();
    start_command(c.command, 40);
    ASSERT_TRUE(wait_for_the_question());
    ASSERT_EQ(answer_start_.column, 36);
    const Position question_line_start{answer_start_.line, 1};
    // The last column filled: the wrap, and at the bottom the scroll, wait
    // for the next character.
    session().send_keys("abcde");
    ASSERT_TRUE(wait_for_the_echo("abcde"));
    EXPECT_EQ(screen().cursor(), (Position{answer_start_.line, 40}));
    EXPECT_EQ(screen().scrolled_off().size(), lines_scrolled_at_question_);
    answer_by_steps({
        {std::string(key::kBackspace), "abcd"},
        {"efghij", "abcdefghij"},
        {repeated(key::kBackspace, 5), "abcde"},
        // From column 1 back to the last column of the line above.
        {std::string(key::kBackspace), "abcd"},
        {std::string(key::kLeftApplicationMode), "abc"},
        {"defghijklmn", "abcdefghijklmn"},
        {std::string(key::kLeft), "abcdefghijklm"},
        {std::string(key::kEscape), ""},
        {"y", "y"},
    });
    expect_end(ChildEnd::exited_with(0));
    EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kConverted);
    // The question line kept its text, and " Done " replaced the erased line.
    const int scrolled =
        static_cast<int>(screen().scrolled_off().size() - lines_scrolled_at_question_);
    EXPECT_EQ(scrolled > 0, c.scrolls);
    const int line = question_line_start.line - scrolled;
    EXPECT_EQ(screen().row(line), question_for("OUT.TXT") + "y") << screen().dump();
    EXPECT_EQ(screen().row(line + 1), " Done") << screen().dump();
  }
}

}  // namespace
}  // namespace decurly::e2e
