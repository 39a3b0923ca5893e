#include "command/command_words.h"

#include "command/word_normalisation.h"
#include "command/word_splitter.h"

namespace decurly {

std::string form_command_tail(std::span<const char* const> arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  tail.erase(0, tail.find_first_not_of(' '));
  return tail;
}

std::optional<CommandWords> take_command_words(std::string_view command_tail) {
  if (command_tail.empty()) return std::nullopt;
  WordList words;
  split_words(command_tail, " ", words);
  if (words.upper_bound() < 2 || words.upper_bound() > 3) return std::nullopt;

  CommandWords command;
  command.infile_as_typed = words.word(1);
  command.outfile_as_typed = words.word(2);
  std::string third_word = words.upper_bound() == 3 ? words.word(3) : std::string();
  trim_blanks(command.infile_as_typed);
  trim_blanks(command.outfile_as_typed);
  command.infile = command.infile_as_typed;
  command.outfile = command.outfile_as_typed;
  upper_case(command.infile);
  upper_case(command.outfile);
  normalise_word(third_word);
  command.batch = third_word == "/B";
  return command;
}

}  // namespace decurly
