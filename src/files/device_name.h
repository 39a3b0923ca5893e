#pragma once

#include <string_view>

namespace decurly {

/// What a name handed to decurly's streams denotes when it is not a path.
enum class DeviceName {
  kNone,            ///< an ordinary path
  kNull,            ///< "NULL:"
  kKeyboard,        ///< "KYBD:"
  kScreen,          ///< "SCRN:"
  kConsole,         ///< "CONS:"
  kPrinter,         ///< "LPT1:" to "LPT3:"
  kSerial,          ///< "COM1:" to "COM4:"
  kStandardStream,  ///< "-": standard input as Infile, standard output as Outfile
};

/// The device that `name` names by its first five characters, compared
/// without regard to case; whatever follows the fifth character is ignored
/// ("nul:x" is no device, "Null:anything" is "NULL:"). "-" alone is the
/// standard stream; a file of that name is reached as "./-".
DeviceName device_named_by(std::string_view name);

/// True for a name no stream accepts (error 64): empty, holding "*" or "?"
/// anywhere, or holding a zero byte, which the system would take as the end
/// of the name and so open some other file.
bool is_bad_file_name(std::string_view name);

}  // namespace decurly
