#include "strip/brace_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace decurly {
namespace {

// Every length up to a few blocks of sixteen, with no "{", one at each
// place, or several: the scan must stop at the first one and never look
// past the end.
TEST(BraceScanTest, FindsTheFirstBraceOrTheEnd) {
  for (std::size_t length = 0; length <= 80; ++length) {
    for (std::size_t brace = 0; brace <= length; ++brace) {
      std::vector<char> bytes(length + 16, '{');  // braces past the end must not be seen
      std::fill_n(bytes.begin(), length, 'x');
      if (brace < length) bytes[brace] = '{';
      if (brace + 5 < length) bytes[brace + 5] = '{';
      const char* text = bytes.data();
      EXPECT_EQ(find_brace(text, text + length) - text, static_cast<std::ptrdiff_t>(brace))
          << "length " << length << ", brace at " << brace;
    }
  }
}

TEST(BraceScanTest, BracesOf64BytesAreOneBitEach) {
  std::string block(64, 'x');
  EXPECT_EQ(braces_in_64_bytes(block.data()), 0u);
  for (std::size_t i = 0; i < 64; ++i) {
    block[i] = '{';
    EXPECT_EQ(braces_in_64_bytes(block.data()), std::uint64_t{1} << i) << i;
    block[i] = 'x';
  }
  block[0] = block[17] = block[63] = '{';
  EXPECT_EQ(braces_in_64_bytes(block.data()), 1u | 1u << 17 | std::uint64_t{1} << 63);
}

// Counted over many blocks, as the stripper counts them to choose its loop:
// the same bits, and every "{" counted once, up to all of 32 blocks.
TEST(BraceScanTest, CountedBracesAreTheBitsOfEveryBlock) {
  std::string text(32 * 64, 'x');
  for (std::size_t i = 0; i < text.size(); i += 1 + i % 7) text[i] = '{';
  LaneCounts counts;
  std::size_t bits = 0;
  for (std::size_t block = 0; block < 32; ++block) {
    const char* const at = text.data() + 64 * block;
    const std::uint64_t braces = braces_in_64_bytes(at, counts);
    EXPECT_EQ(braces, braces_in_64_bytes(at)) << block;
    bits += static_cast<std::size_t>(__builtin_popcountll(braces));
  }
  EXPECT_EQ(counts.total(), bits);
  EXPECT_EQ(counts.total(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '{')));

  LaneCounts all;
  const std::string braces(32 * 64, '{');
  for (std::size_t block = 0; block < 32; ++block)
    braces_in_64_bytes(braces.data() + 64 * block, all);
  EXPECT_EQ(all.total(), braces.size());
}

// A copy writes exactly the bytes asked for and never more than the rest of
// the text would take.
TEST(BraceScanTest, CopiesExactlyWithinTheRoomOfTheText) {
  constexpr char kGuard = '#';
  for (std::size_t text_length = 0; text_length <= 100; ++text_length) {
    std::string text(text_length, ' ');
    for (std::size_t i = 0; i < text_length; ++i) text[i] = static_cast<char>('a' + i % 26);
    for (std::size_t from = 0; from <= text_length; from += 3) {
      for (std::size_t to = from; to <= text_length; ++to) {
        std::vector<char> room(text_length - from + 80, kGuard);
        char* out = room.data();
        copy_kept(text.data() + from, text.data() + to, text.data() + text_length, out);
        ASSERT_EQ(out - room.data(), static_cast<std::ptrdiff_t>(to - from));
        ASSERT_EQ(std::string(room.data(), to - from), text.substr(from, to - from));
        ASSERT_TRUE(std::all_of(room.begin() + (text_length - from), room.end(),
                                [](char c) { return c == kGuard; }))
            << "text of " << text_length << ", copy of [" << from << ", " << to << ")";
      }
    }
  }
}

}  // namespace
}  // namespace decurly
