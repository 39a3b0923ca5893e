/*
 * Compares a single command-line word with three fixed spellings and returns the matching text as
 * a string; printing it is left to the caller, so no console or file is touched here.
 */
#include "flow/information_words.h"

#include <string_view>

#include "core/version.h"

namespace decurly {
namespace {

// Short enough for one screen of 80 columns; decurly(1) tells the rest.
constexpr std::string_view kHelp =
    "Usage: decurly Infile Outfile [/B]\n"
    "Removes Vellumark codes (\"{\" and one of 149 two-character codes such as CS)\n"
    "and every other \"{\" from Infile, line by line, and writes the lines to Outfile\n"
    "with CR LF line ends. Asks before an existing Outfile is replaced; with /B (any\n"
    "case) it is replaced without a question.\n"
    "\n"
    "  -           as Infile standard input, as Outfile standard output\n"
    "              (a file named \"-\" is ./-)\n"
    "  devices     NULL: SCRN: CONS: KYBD: LPT1: to LPT3: COM1: to COM4:\n"
    "  --help, -h  this help\n"
    "  --version   the version and the licence\n"
    "\n"
    "Exit status: 0 done, or the answer was N; 1 a failure, a missing Infile or no\n"
    "answer; 2 the usage text; 130 Ctrl+C; 128+n signal n during a conversion.\n"
    "\n"
    "See decurly(1).\n";

constexpr std::string_view kLicence =
    "Copyright (c) 2026 the decurly authors\n"
    "MIT License: free to use, copy, change and pass on; no warranty.\n";

}  // namespace

std::optional<std::string> information_asked_for(std::span<const char* const> arguments) {
  // Also guards arguments[0] below: with no arguments the span is empty. Two words such as "--help
  // out.txt" name files.
  if (arguments.size() != 1) return std::nullopt;
  const std::string_view word(arguments[0]);
  // The comparison is exact, so "--HELP" or "-H" falls through to nullopt and is read as a command
  // tail, where a single word brings up the usage text.
  if (word == "--help" || word == "-h") return std::string(kHelp);
  if (word == "--version") return "decurly " + std::string(kVersion) + "\n" + std::string(kLicence);
  return std::nullopt;
}

}  // namespace decurly
