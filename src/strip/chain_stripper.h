#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace decurly {

/// Strips a stretch of text in which removing one code can bring a "{" and
/// two code characters together into a new code ("{{CSTM", "{C{CSS"). It
/// follows every removal as it happens, in pass order, in time linear in the
/// length of the text: the result is what the 150 removal passes give when
/// `text` is a whole line.
///
/// Keeps its working storage between calls, so it allocates only when a
/// stretch is longer than every one before.
class ChainStripper {
 public:
  ChainStripper();

  /// Writes the stripped `text` (`length` bytes) to `out` and returns its
  /// length, at most `length`. `out` is either apart from `text` or at or
  /// before its start (stripping in place).
  std::size_t strip(const char* text, std::size_t length, char* out);

 private:
  using Node = std::uint32_t;
  static constexpr Node kNoNode = UINT32_MAX;
  static constexpr std::size_t kShortText = 64;

  std::size_t strip_short(const char* text, std::size_t length, char* out);
  std::size_t strip_long(const char* text, std::size_t length, char* out);

  void prepare(const char* text, std::size_t length);
  std::uint8_t lookahead_pass(Node brace) const;
  void schedule(Node brace, std::uint8_t pass);
  void remove_code(Node brace, std::uint8_t pass);

  // For long stretches, one node for each byte between two head nodes and
  // two tail nodes, linked in both directions. The tail nodes read as "{",
  // so a lookahead that runs into the end of the text is never a code.
  std::vector<char> bytes_;
  std::vector<Node> next_;
  std::vector<Node> previous_;
  // The "{"s waiting for their pass: one intrusive list per pass, and a bit
  // per pass that has a waiting "{". Every list is empty between calls.
  std::vector<Node> next_waiting_;
  std::array<Node, 150> first_waiting_{};
  std::array<std::uint64_t, 3> passes_waiting_{};
};

}  // namespace decurly
