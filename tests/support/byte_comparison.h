#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace decurly::testing {

/// `bytes` with line ends and Ctrl-Zs spelled out, cut short, for messages.
std::string shown(std::string_view bytes);

/// Equal bytes; on a difference, the sizes and where and how they first
/// differ, instead of two files of megabytes each.
::testing::AssertionResult same_bytes(std::string_view got, std::string_view expected);

/// True when `outfile` is whole converted lines: empty, or ending in CR LF.
/// A converted line holds no CR, so no line can end in one unless whole.
bool holds_whole_lines(std::string_view outfile);

/// `full` cut back to the end of the last CR LF within its first `count`
/// bytes: what Outfile holds after a failure that stopped it there.
std::string whole_lines_of(std::string_view full, std::size_t count);

}  // namespace decurly::testing
