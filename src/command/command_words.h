#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace decurly {

/// The command tail as decurly reads it: the arguments joined with single
/// blanks (the shell has split them already), leading blanks removed.
std::string form_command_tail(std::span<const char* const> arguments);

/// What the command tail asks for.
struct CommandWords {
  std::string infile;           ///< `Infile`, trimmed and upper-cased: what the dialogue shows
  std::string outfile;          ///< `Outfile`, likewise
  std::string infile_as_typed;  ///< trimmed only: the name that is probed and opened
  std::string outfile_as_typed;
  bool batch = false;  ///< the third word is "/B" (any case)
};

/// The words of a tail with one or two blanks; nothing for any other tail,
/// which takes the usage path.
std::optional<CommandWords> take_command_words(std::string_view command_tail);

}  // namespace decurly
