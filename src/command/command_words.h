#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace decurly {

/// The command tail as decurly reads it: the arguments joined with single
/// blanks (the shell has split them already), leading blanks removed.
std::string form_command_tail(std::span<const char* const> arguments);

/// How the dialogue upper-cases a name: by decurly's rule for code page 437
/// (a to z and seven accented letters), or, where names are shown as UTF-8
/// text, a to z alone, so that no byte of a UTF-8 character changes.
enum class NameCase { kCodePage437, kAsciiOnly };

/// The name "-": standard input as Infile, standard output as Outfile.
inline constexpr std::string_view kStandardStreamName = "-";

/// What the command tail asks for.
struct CommandWords {
  std::string infile;           ///< `Infile` as the dialogue shows it: trimmed and upper-cased,
                                ///< "(standard input)" for "-"
  std::string outfile;          ///< `Outfile`, likewise; "(standard output)" for "-"
  std::string infile_as_typed;  ///< trimmed only: the name that is probed and opened
  std::string outfile_as_typed;
  bool batch = false;  ///< the third word is "/B" (any case)

  bool infile_is_standard_input() const { return infile_as_typed == kStandardStreamName; }
  bool outfile_is_standard_output() const { return outfile_as_typed == kStandardStreamName; }
};

/// The words of a tail with one or two blanks; nothing for any other tail,
/// and nothing when the first or second word is the batch switch "/B" (any
/// case): each of these takes the usage path.
std::optional<CommandWords> take_command_words(std::string_view command_tail,
                                               NameCase name_case = NameCase::kCodePage437);

}  // namespace decurly
