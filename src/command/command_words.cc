/*
 * Joins the program's arguments into one tail, then cuts that tail at each blank, so a blank
 * inside an argument separates words just as one between arguments does. Each name is kept as
 * typed beside a shown form derived from it.
 */
#include "command/command_words.h"

#include "command/word_normalisation.h"
#include "command/word_splitter.h"

namespace decurly {
namespace {

constexpr std::string_view kBatchSwitch = "/B";

bool is_the_batch_switch(std::string word) {
  upper_case(word);
  return word == kBatchSwitch;
}

std::string shown_name(const std::string& as_typed, std::string_view standard_stream,
                       NameCase name_case) {
  // Only the whole word "-" stands for a stream; "./-" goes on to the upper-casing.
  if (as_typed == kStandardStreamName) return std::string(standard_stream);
  std::string shown = as_typed;
  if (name_case == NameCase::kAsciiOnly) {
    upper_case_ascii(shown);
  } else {
    upper_case(shown);
  }
  return shown;
}

}  // namespace

std::string form_command_tail(std::span<const char* const> arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  // For a tail of blanks alone the search gives npos, and the erase empties it.
  tail.erase(0, tail.find_first_not_of(' '));
  return tail;
}

std::optional<CommandWords> take_command_words(std::string_view command_tail, NameCase name_case) {
  if (command_tail.empty()) return std::nullopt;
  WordList words;
  split_words(command_tail, " ", words);
  // The bound is 0 without a blank and n + 1 for n blanks, so "a b " passes with 3 and an empty
  // third word.
  if (words.upper_bound() < 2 || words.upper_bound() > 3) return std::nullopt;

  CommandWords command;
  command.infile_as_typed = words.word(1);
  command.outfile_as_typed = words.word(2);
  // Reading word 3 of a two-word list would fail with error 9.
  std::string third_word = words.upper_bound() == 3 ? words.word(3) : std::string();
  trim_blanks(command.infile_as_typed);
  trim_blanks(command.outfile_as_typed);
  command.infile = shown_name(command.infile_as_typed, "(standard input)", name_case);
  command.outfile = shown_name(command.outfile_as_typed, "(standard output)", name_case);
  normalise_word(third_word);
  command.batch = third_word == kBatchSwitch;
  // A switch typed in the wrong place is never meant as a file name: taken
  // as Outfile it would create a file "/B" at the root of the file system.
  if (is_the_batch_switch(command.infile_as_typed) ||
      is_the_batch_switch(command.outfile_as_typed)) {
    return std::nullopt;
  }
  return command;
}

}  // namespace decurly
