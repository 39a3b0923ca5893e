/*
 * Checks what `detect_console_traits` reports for colour, terminal, width and UTF-8 under chosen
 * environments, without depending on the environment the tests run in. The fixture clears the
 * variables before a test and supplies a pipe as a descriptor that is no terminal, while
 * pseudo-terminals supply real ones. Each test walks a table: it sets the variables for a row,
 * calls the detection afresh and compares the trait in question. The variables belong to the whole
 * process, so a row has to set every one that its table varies, or the previous row's value would
 * remain.
 */
#include "console/console_traits.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "support/pseudo_terminal.h"

namespace decurly {
namespace {

using testing::PseudoTerminal;

// `SetUp` clears and `TearDown` restores just these names. A variable that a test sets but that is
// not listed here would leak into the tests after it.
constexpr const char* kVariables[] = {"NO_COLOR", "CLICOLOR_FORCE", "TERM", "COLUMNS",
                                      "LC_ALL",   "LC_CTYPE",       "LANG"};

// Each test starts with none of the variables above and gets the
// environment it found back at its end.
class ConsoleTraitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      // The value is copied into a string because the pointer from getenv may not outlive the
      // unsetenv below. A variable set to "" is saved too, so a missing entry means it was unset.
      if (const char* value = std::getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
    // FAIL returns from `SetUp`, and GoogleTest then skips the test body but still runs
    // `TearDown`. The descriptors are still -1 in that case, and closing them merely returns an
    // error.
    if (pipe(pipe_) != 0) FAIL() << "pipe failed";
  }
  void TearDown() override {
    for (const char* name : kVariables) {
      const auto found = saved_.find(name);
      if (found == saved_.end()) {
        unsetenv(name);
      } else {
        setenv(name, found->second.c_str(), 1);
      }
    }
    close(pipe_[0]);
    close(pipe_[1]);
  }

  // Null unsets the variable, so a table can tell "unset" from "set to nothing", which
  // CLICOLOR_FORCE treats differently.
  static void set(const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }

  // The write end of the pipe: an open descriptor that is not a terminal. The fixture closes it,
  // so callers must not.
  int not_a_terminal() const { return pipe_[1]; }

 private:
  std::map<std::string, std::string> saved_;
  int pipe_[2] = {-1, -1};
};

// The order of the checks shows in the rows: with NO_COLOR and CLICOLOR_FORCE both "1", NO_COLOR
// wins. An empty CLICOLOR_FORCE still forces colour, because it is set and differs from "0"; an
// empty NO_COLOR counts as unset.
TEST_F(ConsoleTraitsTest, ColourFollowsNoColourClicolorForceAndTerm) {
  struct Case {
    const char* no_color;
    const char* clicolor_force;
    const char* term;
    bool on_terminal;
    bool colour;
  } const cases[] = {
      {nullptr, nullptr, "xterm", true, true},  {nullptr, nullptr, "xterm", false, false},
      {"", nullptr, "xterm", true, true},       {"1", nullptr, "xterm", true, false},
      {"1", "1", "xterm", true, false},         {nullptr, "1", nullptr, false, true},
      {nullptr, "", nullptr, false, true},      {nullptr, "0", "xterm", false, false},
      {nullptr, "0", "xterm", true, true},      {nullptr, nullptr, "dumb", true, false},
      {nullptr, nullptr, nullptr, true, false}, {nullptr, nullptr, "", true, false},
  };
  PseudoTerminal terminal;
  for (const Case& c : cases) {
    set("NO_COLOR", c.no_color);
    set("CLICOLOR_FORCE", c.clicolor_force);
    set("TERM", c.term);
    const ConsoleTraits traits =
        detect_console_traits(c.on_terminal ? terminal.slave() : not_a_terminal());
    EXPECT_EQ(traits.colour, c.colour)
        << "NO_COLOR=" << (c.no_color ? c.no_color : "(unset)")
        << " CLICOLOR_FORCE=" << (c.clicolor_force ? c.clicolor_force : "(unset)")
        << " TERM=" << (c.term ? c.term : "(unset)") << " terminal " << c.on_terminal;
    // Forced colour must not make a pipe count as a terminal.
    EXPECT_EQ(traits.terminal, c.on_terminal);
  }
}

// COLUMNS counts only if the whole text is a positive int. "12x" parses as 12 but leaves the x
// over, and 99999999999 overflows int, so both fall through to 80.
TEST_F(ConsoleTraitsTest, WidthFromTheTerminalElseColumnsElse80) {
  struct Case {
    unsigned short terminal_columns;  // 0: not a terminal, or a terminal that does not say
    bool on_terminal;
    const char* columns;
    int width;
  } const cases[] = {
      {100, true, "50", 100}, {0, true, "120", 120},         {0, true, nullptr, 80},
      {0, false, "132", 132}, {0, false, nullptr, 80},       {0, false, "", 80},
      {0, false, "0", 80},    {0, false, "-3", 80},          {0, false, "12x", 80},
      {0, false, "abc", 80},  {0, false, "99999999999", 80},
  };
  for (const Case& c : cases) {
    // The size is given at construction, hence a new pseudo-terminal for each row, even for rows
    // that then use the pipe.
    PseudoTerminal terminal(c.terminal_columns, 24);
    set("COLUMNS", c.columns);
    const ConsoleTraits traits =
        detect_console_traits(c.on_terminal ? terminal.slave() : not_a_terminal());
    EXPECT_EQ(traits.width, c.width) << "terminal columns " << c.terminal_columns
                                     << " COLUMNS=" << (c.columns ? c.columns : "(unset)");
  }
}

// The first non-empty variable of LC_ALL, LC_CTYPE and LANG decides alone: "C" in LC_ALL hides a
// UTF-8 LANG, while "" is passed over. For "xx_XX.utf8@euro" the part between the dot and the "@"
// is "utf8", which matches whatever its case.
TEST_F(ConsoleTraitsTest, Utf8FromTheLocaleTheEnvironmentNames) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  } const cases[] = {
      {nullptr, nullptr, nullptr, false},
      {"C.UTF-8", nullptr, nullptr, true},
      {nullptr, "C.utf8", nullptr, true},
      {nullptr, nullptr, "C.UTF-8", true},
      {"C", nullptr, "C.UTF-8", false},
      {nullptr, "POSIX", "C.UTF-8", false},
      {"", nullptr, "C.UTF-8", true},
      // Named but not installed: the name still tells the terminal's encoding.
      {"xx_XX.UTF-8", nullptr, nullptr, true},
      {nullptr, nullptr, "xx_XX.utf8@euro", true},
      {"xx_XX.ISO-8859-1", nullptr, nullptr, false},
      {"xx_XX.UTF-16", nullptr, nullptr, false},
      {"xx_XX", nullptr, nullptr, false},
  };
  // With null, setlocale only queries. The result is copied because later setlocale calls may
  // overwrite the storage it points to.
  const std::string locale_before = setlocale(LC_ALL, nullptr);
  for (const Case& c : cases) {
    set("LC_ALL", c.lc_all);
    set("LC_CTYPE", c.lc_ctype);
    set("LANG", c.lang);
    EXPECT_EQ(detect_console_traits(not_a_terminal()).utf8, c.utf8)
        << "LC_ALL=" << (c.lc_all ? c.lc_all : "(unset)")
        << " LC_CTYPE=" << (c.lc_ctype ? c.lc_ctype : "(unset)")
        << " LANG=" << (c.lang ? c.lang : "(unset)");
  }
  EXPECT_EQ(setlocale(LC_ALL, nullptr), locale_before) << "the program's locale was changed";
}

}  // namespace
}  // namespace decurly
