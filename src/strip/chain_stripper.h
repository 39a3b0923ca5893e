#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace decurly {

/// Strips a stretch of text in which removing one code can bring a "{" and
/// two code characters together into a new code ("{{CSTM", "{C{CSS"). It
/// follows every removal as it happens, pass by pass, in time linear in the
/// length of the text: the result is what the 150 removal passes give when
/// `text` is a whole line.
///
/// Keeps its working storage between calls, so it allocates only when a
/// stretch is longer than every one before.
class ChainStripper {
 public:
  /// Writes the stripped `text` (`length` bytes) to `out` and returns its
  /// length, at most `length`. `out` may overlap `text` in any way.
  std::size_t strip(const char* text, std::size_t length, char* out);

 private:
  using Node = std::uint32_t;
  static constexpr Node kNoNode = UINT32_MAX;

  void prepare(const char* text, std::size_t length);
  std::uint8_t lookahead_pass(Node brace) const;
  void schedule(Node brace, std::uint8_t pass);
  void remove_code(Node brace, std::uint8_t pass);

  // One node for each byte, between two head nodes and two tail nodes. The
  // tail nodes read as "{", so a lookahead that runs into the end of the
  // text is never a code.
  std::vector<char> bytes_;
  std::vector<Node> next_;
  std::vector<Node> previous_;
  // The "{"s waiting for their pass: one intrusive list per pass, and a bit
  // per pass that has a waiting "{". Every strip leaves them empty.
  std::vector<Node> next_waiting_;
  std::array<Node, 150> first_waiting_ = no_waiting_braces();
  std::array<std::uint64_t, 3> passes_waiting_{};

  static constexpr std::array<Node, 150> no_waiting_braces() {
    std::array<Node, 150> lists{};
    lists.fill(kNoNode);
    return lists;
  }
};

}  // namespace decurly
