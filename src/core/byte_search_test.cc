#include "core/byte_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace decurly {
namespace {

// Every length up to a few blocks of sixteen, with the byte nowhere, at each
// place, or twice; the same byte lies past the end, where the search must
// not look. A byte with its high bit set must be found as any other.
TEST(ByteSearch, FindsTheFirstOrTheEnd) {
  for (const char byte : {'{', '\r', '\x1a', '\xff'}) {
    for (std::size_t length = 0; length <= 80; ++length) {
      for (std::size_t first = 0; first <= length; ++first) {
        std::vector<char> bytes(length + 16, byte);
        std::fill_n(bytes.begin(), length, 'x');
        if (first < length) bytes[first] = byte;
        if (first + 5 < length) bytes[first + 5] = byte;
        const char* text = bytes.data();
        ASSERT_EQ(find_byte(text, text + length, byte) - text, static_cast<std::ptrdiff_t>(first))
            << "byte " << int(static_cast<unsigned char>(byte)) << ", length " << length
            << ", first at " << first;
      }
    }
  }
}

// The same from the other end: the last of them, or nothing.
TEST(ByteSearch, FindsTheLastOrNothing) {
  for (const char byte : {'\r', '\n', '\xff'}) {
    for (std::size_t length = 0; length <= 80; ++length) {
      for (std::size_t last = 0; last <= length; ++last) {
        std::vector<char> bytes(length + 32, byte);
        std::fill_n(bytes.begin() + 16, length, 'x');
        const char* text = bytes.data() + 16;  // bytes before it hold `byte` too
        if (last < length) bytes[16 + last] = byte;
        if (last >= 5 && last < length) bytes[16 + last - 5] = byte;
        const char* found = find_last_byte(text, text + length, byte);
        if (last == length) {
          ASSERT_EQ(found, nullptr) << "length " << length;
        } else {
          ASSERT_EQ(found - text, static_cast<std::ptrdiff_t>(last))
              << "byte " << int(static_cast<unsigned char>(byte)) << ", length " << length
              << ", last at " << last;
        }
      }
    }
  }
}

#if defined(__SSE2__)
TEST(ByteSearch, MatchesAreOneBitForEachByteAndCombineLaneByLane) {
  std::vector<char> bytes(17, '\n');
  EXPECT_EQ(SixteenBytes(bytes.data()).equal_to('\r').bits(), 0u);
  EXPECT_EQ(SixteenBytes(bytes.data()).equal_to('\n').bits(), 0xffffu);
  bytes[0] = bytes[9] = bytes[15] = '\r';
  bytes[3] = '{';
  const SixteenBytes here(bytes.data());
  const std::vector<char> when_read(bytes.begin(), bytes.begin() + 16);
  EXPECT_EQ(here.equal_to('\r').bits(), 1u | 1u << 9 | 1u << 15);
  EXPECT_EQ((here.equal_to('\r') | here.equal_to('{')).bits(), 1u | 1u << 3 | 1u << 9 | 1u << 15);
  // A CR with no LF behind it: bytes[10] and bytes[16] are LFs, bytes[1] is a CR.
  bytes[1] = '\r';
  const ByteMatches lone = SixteenBytes(bytes.data())
                               .equal_to('\r')
                               .but_not(SixteenBytes(bytes.data() + 1).equal_to('\n'));
  EXPECT_EQ(lone.bits(), 1u);
  std::vector<char> stored(16, 'x');
  here.store(stored.data());
  EXPECT_EQ(stored, when_read);
}

// Every byte value against ranges at both ends of the byte and across the
// sign bit, in every lane.
TEST(ByteSearch, MatchesBytesWithinARange) {
  const struct {
    unsigned char low, high;
  } ranges[] = {{0x20, 0x7E}, {0x00, 0x00}, {0x00, 0x7F}, {0x7F, 0x80}, {0xFF, 0xFF}, {0x01, 0xFE}};
  for (const auto range : ranges) {
    for (int value = 0; value < 256; ++value) {
      for (int lane = 0; lane < 16; ++lane) {
        std::vector<char> bytes(16, static_cast<char>(range.low));
        bytes[lane] = static_cast<char>(value);
        const bool within = value >= range.low && value <= range.high;
        ASSERT_EQ(SixteenBytes(bytes.data()).between(range.low, range.high).bits(),
                  within ? 0xFFFFu : 0xFFFFu & ~(1u << lane))
            << "range " << int(range.low) << "-" << int(range.high) << ", byte " << value
            << ", lane " << lane;
      }
    }
  }
}

// Each lane counts up to its most before the lanes are added.
TEST(ByteSearch, CountsMatchesLaneByLane) {
  std::vector<char> bytes(16, 'x');
  bytes[0] = bytes[7] = bytes[15] = '\r';
  LaneCounts counts;
  EXPECT_EQ(counts.total(), 0u);
  for (int i = 0; i < LaneCounts::kMost; ++i) counts.add(SixteenBytes(bytes.data()).equal_to('\r'));
  counts.add(SixteenBytes(bytes.data()).equal_to('y'));
  EXPECT_EQ(counts.total(), 3u * LaneCounts::kMost);
}

TEST(ByteSearch, StoresSixteenPairs) {
  std::vector<char> stored(33, 'x');
  store_sixteen_pairs('\r', '\n', stored.data());
  std::string expected;
  for (int i = 0; i < 16; ++i) expected += "\r\n";
  EXPECT_EQ(std::string(stored.data(), 32), expected);
  EXPECT_EQ(stored[32], 'x');
}
#endif

// Every length around the 16- and 64-byte steps, from and to places that
// are not aligned: the bytes arrive whole, and nothing past them is touched.
TEST(ByteSearch, CopiesEveryByteAndNoMore) {
  std::string from(300, '\0');
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>(i * 7 + 1);
  for (const std::size_t count : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 200}) {
    for (const std::size_t offset : {0, 1, 5, 13}) {
      std::string to(count + 32, '#');
      copy_bytes(to.data() + offset % 3, from.data() + offset, count);
      EXPECT_EQ(to.substr(offset % 3, count), from.substr(offset, count))
          << count << ", " << offset;
      EXPECT_EQ(to.find_first_not_of('#', offset % 3 + count), std::string::npos)
          << "written past " << count << " bytes";
      EXPECT_EQ(to.substr(0, offset % 3), std::string(offset % 3, '#'));
    }
  }
}

}  // namespace
}  // namespace decurly
