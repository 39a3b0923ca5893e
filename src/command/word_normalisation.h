#pragma once

#include <string>

namespace decurly {

/// a to z and the seven accented small letters of code page 437 that have a
/// capital there become capitals; every other byte stays as it is.
void upper_case(std::string& text);

/// a to z become A to Z; every other byte stays as it is, so no byte of a
/// UTF-8 character changes.
void upper_case_ascii(std::string& text);

/// Blanks (only code 32) removed at both ends, then `upper_case`.
void normalise_word(std::string& word);

/// Blanks (only code 32) removed at both ends; the case stays.
void trim_blanks(std::string& word);

}  // namespace decurly
