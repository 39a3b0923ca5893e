#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace decurly {

/// Strips a stretch of text in which removing one code can bring a "{" and
/// two code characters together into a new code ("{{CSTM", "{C{CSS"). It
/// follows every removal as it happens, pass by pass: the result is what the
/// 150 removal passes give when `text` is a whole line. The work is one look
/// at every byte and a little for each run of "{" and each removal.
///
/// Keeps its working storage between calls, so it allocates only when a
/// stretch holds more runs of "{" than every one before: 12 bytes a run, and
/// as much for the text between two runs, in a stretch under 64 KiB.
class ChainStripper {
 public:
  ChainStripper();
  ~ChainStripper();
  ChainStripper(const ChainStripper&) = delete;
  ChainStripper& operator=(const ChainStripper&) = delete;

  /// Writes the stripped `text` (`length` bytes) to `out` and returns its
  /// length, at most `length`. `out` is `text` itself, lies before it, or
  /// lies wholly apart from it.
  std::size_t strip(const char* text, std::size_t length, char* out);

 private:
  template <typename Index>
  class Nodes;

  std::unique_ptr<Nodes<std::uint16_t>> short_;  ///< for stretches under 64 KiB
  std::unique_ptr<Nodes<std::uint32_t>>
      long_;  ///< for longer ones, which only a direct caller makes
};

}  // namespace decurly
