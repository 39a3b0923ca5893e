/*
 * Runs command_line_tail over a table of quoted and bare program names and compares each tail
 * character by character, blanks and tabs included.
 */
#include "platform/win32/command_line_tail.h"

#include <gtest/gtest.h>

#include <string>

namespace decurly {
namespace {

TEST(CommandLineTail, FollowsTheProgramNameAsWindowsEndsIt) {
  struct Case {
    const wchar_t* command_line;
    const wchar_t* tail;
  };
  // A closing quote ends the name even with no blank after it, so the a in the fifth row starts
  // the tail. The sixth row never closes its quote and has no tail.
  const Case cases[] = {
      {L"decurly.exe in.txt out.txt", L"in.txt out.txt"},
      {L"decurly in.txt  out.txt /b ", L"in.txt  out.txt /b "},
      {L"decurly    in.txt out.txt", L"in.txt out.txt"},
      {L"\"C:\\Program Files\\decurly\\decurly.exe\" a b", L"a b"},
      {L"\"C:\\my tools\\decurly.exe\"a b", L"a b"},
      {L"\"decurly.exe", L""},
      {L"decurly.exe", L""},
      {L"decurly.exe   ", L""},
      {L"", L""},
      // Only blanks go: a tab is part of the tail, as are quotes.
      {L"decurly\tin.txt out.txt", L"\tin.txt out.txt"},
      {L"decurly \t in.txt", L"\t in.txt"},
      {L"decurly \"my file.txt\" out.txt", L"\"my file.txt\" out.txt"},
      {L"C:\\tools\\decurly.exe x\\\"y z", L"x\\\"y z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::wstring(command_line_tail(c.command_line)), c.tail)
        << "[" << c.command_line << "]";
  }
}

}  // namespace
}  // namespace decurly
