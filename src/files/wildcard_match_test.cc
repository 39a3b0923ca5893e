#include "files/wildcard_match.h"

#include <gtest/gtest.h>

#include <string>

namespace decurly {
namespace {

TEST(WildcardMatchTest, StarAndQuestionMarkOnly) {
  struct Case {
    std::string_view pattern;
    std::string_view name;
    bool matches;
  };
  const Case cases[] = {
      {"in.txt", "in.txt", true},
      {"in.txt", "IN.TXT", false},  // the file system compares case, and so does the match
      {"*", "in.txt", true},
      {"*.txt", "in.txt", true},
      {"*.txt", "in.txt.bak", false},
      {"in.*", "in.", true},
      {"?n.txt", "in.txt", true},
      {"??", "a", false},
      {"?", "", false},
      {"", "", true},
      {"", "a", false},
      {"**", "", true},
      {"a*c", "ac", true},
      {"a*c", "abbbc", true},
      {"a*c", "abcb", false},
      {"*a*b", "xaybzb", true},  // the first "a" and "b" are not the right ones
      {"a*b*c", "aXcYb", false},
      {"*x", "xxx", true},
      {"a*", "a*b", true},  // a literal star in a name is just a character
      // "[" and "\" stand for themselves.
      {"[ab].txt", "a.txt", false},
      {"[ab].txt", "[ab].txt", true},
      {"[!a]*", "[!a]z", true},
      {"\\*", "\\anything", true},
      {"\\*", "*", false},
      // A leading dot is matched only by a dot.
      {"*", ".hidden", false},
      {"?hidden", ".hidden", false},
      {".*", ".hidden", true},
      {".h?dden", ".hidden", true},
      {"*", ".", false},
      {"*.txt", "a.txt", true},
      {"*hidden", "x.hidden", true},  // a dot further in is ordinary
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_matches(c.pattern, c.name), c.matches)
        << '"' << c.pattern << "\" against \"" << c.name << '"';
  }
}

TEST(WildcardMatchTest, ManyStarsStayFast) {
  // Backtracking on every star would take exponential time here.
  const std::string name(2000, 'a');
  const std::string pattern = std::string(50, '*').insert(25, "a") + "b";
  EXPECT_FALSE(wildcard_matches(pattern, name));
  EXPECT_TRUE(wildcard_matches(pattern.substr(0, pattern.size() - 1), name));
}

}  // namespace
}  // namespace decurly
