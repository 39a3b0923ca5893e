#include "platform/terminal.h"

namespace decurly {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

bool in(const Range* ranges, std::size_t count, char32_t code_point) {
  for (std::size_t i = 0; i < count; ++i) {
    if (code_point >= ranges[i].first && code_point <= ranges[i].last) return true;
  }
  return false;
}

// The combining marks, which a console puts on the character before them.
constexpr Range kCombining[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

// East Asian wide and full-width characters and the emoji, two cells each.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

}  // namespace

// Windows has no wcwidth: the ranges that a console shows in no cell or in
// two, the Unicode tables' main blocks of them.
int character_columns(char32_t code_point) {
  if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) return -1;
  if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) return -1;
  if (in(kCombining, sizeof kCombining / sizeof kCombining[0], code_point)) return 0;
  if (in(kWide, sizeof kWide / sizeof kWide[0], code_point)) return 2;
  return 1;
}

}  // namespace decurly
