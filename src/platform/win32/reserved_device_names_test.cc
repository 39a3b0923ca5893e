/*
 * Checks is_reserved_device_name on two lists: names that Windows takes for devices, and names
 * that come close to them but are ordinary files. The function works on the text alone, so none of
 * these paths has to exist.
 */
#include "platform/win32/reserved_device_names.h"

#include <gtest/gtest.h>

namespace decurly {
namespace {

TEST(ReservedDeviceNames, WindowsDevicesInAnyFolderCaseAndExtension) {
  // Each cut the function makes has a name here. "con .log" is cut at the dot and then loses its
  // blank, "CON.tar.gz" is cut at the first dot, and "C:NUL" loses its drive. The names in the
  // device namespace match by their prefix, whatever follows it.
  for (const char* name : {"NUL",
                           "nul",
                           "Con",
                           "PRN",
                           "aux",
                           "CONIN$",
                           "conout$",
                           "COM1",
                           "com9",
                           "LPT1",
                           "lpt9",
                           "COM\xC2\xB9",
                           "lpt\xC2\xB3",
                           "nul.txt",
                           "CON.tar.gz",
                           "NUL:",
                           "con .log",
                           "aux  ",
                           "out\\nul.txt",
                           "C:\\dir\\PRN",
                           "sub/dir/com3.csv",
                           "C:NUL",
                           "\\\\.\\C:",
                           "//./PhysicalDrive0",
                           "\\\\.\\pipe\\x",
                           "\\\\?\\GLOBALROOT\\Device\\Null"}) {
    EXPECT_TRUE(is_reserved_device_name(name)) << name;
  }
}

TEST(ReservedDeviceNames, OrdinaryNamesThatOnlyLookAlike) {
  // Near misses: "COM10" leaves the port "10", which is neither one digit nor a superscript, and
  // "COM\xC2\xB4" differs from a superscript in its last byte. In "nul\\in.txt" only the last
  // component counts, and "a:b" leaves "b" once the drive is gone. "\\\\?\\C:" has a question mark
  // where the device prefix has a dot.
  for (const char* name : {"",
                           "NULL",
                           "NULL:",
                           "nul1",
                           "CONS:",
                           "console.txt",
                           "COM0",
                           "COM10",
                           "LPT",
                           "LPT0.txt",
                           "COM\xC2\xB4",
                           "my nul",
                           "nul\\in.txt",
                           "C:\\con\\in.txt",
                           "x.nul",
                           "a:b",
                           "in.txt",
                           "\\\\?\\C:\\data\\in.txt",
                           "\\\\server\\share\\in.txt",
                           "KYBD:",
                           "SCRN:"}) {
    EXPECT_FALSE(is_reserved_device_name(name)) << name;
  }
}

}  // namespace
}  // namespace decurly
