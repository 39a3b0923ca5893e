#include "strip/kept_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace decurly {
namespace {

#if defined(DECURLY_BYTE_SHUFFLES)
// Masks with no byte, every byte, one byte, each eight alone, and random
// ones: the bytes that stay come out in order, and nothing is written more
// than eight bytes past them.
TEST(KeptBytesTest, TheBytesAMaskKeepsComeOutInOrder) {
  if (!byte_shuffles_available()) GTEST_SKIP() << "no byte shuffles on this processor";
  std::vector<std::uint64_t> masks = {0, ~std::uint64_t{0}, 0x5555555555555555u,
                                      0x8000000000000001u};
  for (int i = 0; i < 64; ++i) {
    masks.push_back(std::uint64_t{1} << i);
    masks.push_back(~(std::uint64_t{1} << i));
  }
  for (int eight = 0; eight < 8; ++eight) masks.push_back(std::uint64_t{0xFF} << (8 * eight));
  std::mt19937_64 engine(64);
  for (int i = 0; i < 2000; ++i) masks.push_back(engine() & engine());
  std::string block(64, ' ');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('0' + i);
  constexpr char kGuard = '\xa5';
  for (const std::uint64_t keep : masks) {
    std::string expected;
    for (int i = 0; i < 64; ++i) {
      if ((keep >> i & 1) != 0) expected += block[static_cast<std::size_t>(i)];
    }
    std::vector<char> out(64 + 8 + 16, kGuard);
    char* const made = kept_of_64(block.data(), keep, out.data());
    ASSERT_EQ(std::string(out.data(), made), expected) << std::hex << keep;
    for (auto at = static_cast<std::size_t>(made - out.data()) + 8; at < out.size(); ++at) {
      ASSERT_EQ(out[at], kGuard) << "written at " << at << " for " << std::hex << keep;
    }
  }
}
#endif

}  // namespace
}  // namespace decurly
