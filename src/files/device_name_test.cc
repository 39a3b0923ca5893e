/*
 * Runs both name checks over tables of inputs and expected answers. Each loop uses EXPECT_EQ and
 * prints the name, so a wrong row is identified and the rows after it still run.
 */
#include "files/device_name.h"

#include <gtest/gtest.h>

#include <string>

namespace decurly {
namespace {

TEST(DeviceNameTest, RecognisedInAnyCaseWhateverFollowsThem) {
  struct Case {
    std::string name;
    DeviceName expected;
  };
  // The near misses pin the edges of the match: 0, 4 and 5 lie just outside the printer and serial
  // digits, while a leading space or "./" shifts the device name out of the first five bytes. The
  // byte 0xCE is "N" (0x4E) with its top bit set.
  const Case cases[] = {
      {"NULL:", DeviceName::kNull},
      {"null:", DeviceName::kNull},
      {"NuLl:whatever/follows.txt", DeviceName::kNull},
      {"KYBD:", DeviceName::kKeyboard},
      {"scrn:", DeviceName::kScreen},
      {"CONS:x", DeviceName::kConsole},
      {"LPT1:", DeviceName::kPrinter},
      {"lpt2:", DeviceName::kPrinter},
      {"LPT3:", DeviceName::kPrinter},
      {"COM1:", DeviceName::kSerial},
      {"com2:", DeviceName::kSerial},
      {"COM3:", DeviceName::kSerial},
      {"Com4:", DeviceName::kSerial},
      // Near misses are ordinary file names.
      {"NULL", DeviceName::kNone},
      {"NUL:", DeviceName::kNone},
      {"NULLX", DeviceName::kNone},
      {"LPT0:", DeviceName::kNone},
      {"LPT4:", DeviceName::kNone},
      {"COM0:", DeviceName::kNone},
      {"COM5:", DeviceName::kNone},
      {"CON:", DeviceName::kNone},
      {" NULL:", DeviceName::kNone},
      {"./NULL:", DeviceName::kNone},
      {"dir/SCRN:", DeviceName::kNone},
      {"\xce"
       "ULL:",
       DeviceName::kNone},  // an 8-bit byte is not folded onto a letter
      {"", DeviceName::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device_named_by(c.name), c.expected) << '"' << c.name << '"';
  }
}

TEST(DeviceNameTest, BadFileNames) {
  // The name is a std::string so that a row can carry a zero byte: the length 7 counts "in", the
  // zero and ".txt", where a plain literal would stop at "in".
  struct Case {
    std::string name;
    bool bad;
  };
  // "NULL:*" is bad even though its head names a device, and "[ab].txt" passes because brackets
  // are not treated as wildcards.
  const Case cases[] = {
      {"", true},
      {"*", true},
      {"in*.txt", true},
      {"in?.txt", true},
      {"dir*/in.txt", true},
      {"NULL:*", true},
      {std::string("in\0.txt", 7), true},
      {"in.txt", false},
      {" in.txt ", false},
      {"[ab].txt", false},
      {"/tmp/some dir/in.txt", false},
      {"\xff\x80.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_bad_file_name(c.name), c.bad) << '"' << c.name << '"';
  }
}

}  // namespace
}  // namespace decurly
