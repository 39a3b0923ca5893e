/*
 * Runs typed lines through first_field and compares the field that comes back.
 */
#include "console/answer_field.h"

#include <gtest/gtest.h>

namespace decurly {
namespace {

TEST(AnswerField, FirstFieldOfTheTypedLine) {
  // A comma inside quotes does not end a field, and text after the closing quote is dropped.
  struct Case {
    // A view with an explicit length can carry a zero byte, as in the last case.
    std::string_view line;
    std::string field;
  } const cases[] = {
      {"y", "y"},
      {"Y", "Y"},
      {"\"y\"", "y"},
      {"y,and more", "y"},
      {"y ", "y "},
      {"y  ,n", "y  "},
      {"", ""},
      {"   ", ""},
      {" \t\n y", "y"},
      {"\"y", "y"},
      {"\" y \",n", " y "},
      {"\"y,n\"", "y,n"},
      {"\"\"y", ""},
      {",y", ""},
      {"yes", "yes"},
      {"y n", "y n"},
      {"\ry", "\ry"},  // only blanks, tabs and line feeds are skipped
      {std::string_view("\0y", 2), std::string("\0y", 2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_field(c.line), c.field) << "line [" << c.line << "]";
  }
}

}  // namespace
}  // namespace decurly
