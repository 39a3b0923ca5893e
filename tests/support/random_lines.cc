#include "support/random_lines.h"

#include "strip/vocabulary.h"

namespace decurly::testing {

std::size_t RandomLines::below(std::size_t bound) {
  return std::uniform_int_distribution<std::size_t>(0, bound - 1)(engine_);
}

std::string RandomLines::code() { return std::string(kCodes[below(kCodes.size())]); }

void RandomLines::append_piece(std::string& line) {
  static constexpr char kCodeCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  switch (below(12)) {
    case 0:
    case 1:
      line += '{';
      break;
    case 2:
      line += code();
      break;
    case 3:
      line += '{' + code();
      break;
    case 4: {  // a code in small letters, never a code
      std::string small = code();
      for (char& c : small) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      line += '{' + small;
      break;
    }
    case 5:
      line += kCodeCharacters[below(sizeof kCodeCharacters - 1)];
      break;
    case 6:
      line += " }x"[below(3)];
      break;
    case 7:  // any byte at all, "{" and NUL included
      line += static_cast<char>(below(256));
      break;
    case 8:
    case 9: {  // "{" ... "{" followed by codes: "{{CSTM", "{{{C1TMCS"
      const std::size_t depth = 1 + below(4);
      line.append(depth + below(2), '{');
      for (std::size_t i = 0; i < depth + below(2); ++i) line += code();
      break;
    }
    case 10: {  // a code split by another: "{C{CSS"
      const std::string outer = code();
      line += '{';
      line += outer[0];
      line += '{' + code();
      line += outer[1];
      break;
    }
    default: {  // a code whose second character comes after a nested code: "{{CS{TMx"
      line += "{{" + code() + "{" + code() + kCodeCharacters[below(sizeof kCodeCharacters - 1)];
      break;
    }
  }
}

std::string RandomLines::line(std::size_t pieces) {
  std::string line;
  for (std::size_t i = 0; i < pieces; ++i) append_piece(line);
  return line;
}

std::string RandomLines::line_of_random_length() {
  const std::size_t kind = below(100);
  if (kind < 75) return line(below(13));
  if (kind < 97) return line(below(61));
  return line(below(401));
}

}  // namespace decurly::testing
