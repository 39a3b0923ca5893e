#include "core/memory_reserve.h"

#include <gtest/gtest.h>

#include <new>

namespace decurly {
namespace {

// The handler must give the reserve back and step aside: if it stayed,
// operator new would call it again and again instead of throwing.
TEST(MemoryReserve, IsGivenBackOnceAtTheFirstShortage) {
  ASSERT_TRUE(set_memory_aside());
  const std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  handler();
  EXPECT_EQ(std::get_new_handler(), nullptr);
}

}  // namespace
}  // namespace decurly
