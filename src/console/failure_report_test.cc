/*
 * Compares the exact bytes that `write_failure_report` sends to a recording device. The consoles
 * differ in colour, line end and current attribute, which decide what precedes the report text.
 */
#include "console/failure_report.h"

#include <gtest/gtest.h>

#include "console/break_request.h"
#include "console/palette.h"
#include "support/recording_device.h"

namespace decurly {
namespace {

using testing::kLightGrey;
using testing::RecordingDevice;

// The largest location, 4294967295, is the top of the unsigned 32-bit range; printed as a signed
// number it would come out as -1.
TEST(FailureReport, ErrorNumberAndLocationInLightGreyOnANewLine) {
  struct Case {
    Failure failure;
    std::string report;
  } const cases[] = {
      {{61, static_cast<Location>(900)}, "Error 61 at pgm-ctr: 900"},
      {{7, Location::kNone}, "Error 7"},
      {{75, Location::kOpenOutput}, "Error 75 at pgm-ctr: 220"},
      {{255, static_cast<Location>(4294967295u)}, "Error 255 at pgm-ctr: 4294967295"},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    Console console(device, {.colour = true, .utf8 = true, .terminal = true, .width = 80});
    // Yellow text with the cursor in mid-line makes both the line end and the colour sequence
    // necessary. Taking the bytes so far leaves only the report to compare.
    console.set_foreground_colour(palette::kYellow);
    console.write_text_piece("prompt");
    device.take();
    write_failure_report(console, c.failure);
    EXPECT_EQ(device.bytes(), "\r\n" + std::string(kLightGrey) + c.report) << c.report;
  }
}

TEST(FailureReport, ShownWholeWhileABreakIsPendingAndWithoutColour) {
  RecordingDevice device;
  Console console(device, {.colour = false, .utf8 = false, .terminal = false, .width = 80});
  // The request is shared by the whole process, so it is cleared at the end lest later tests find
  // a break pending.
  note_break_request();
  write_failure_report(console, {61, Location::kWriteOutput});
  EXPECT_EQ(device.bytes(), "\nError 61 at pgm-ctr: 230");
  EXPECT_TRUE(break_requested());
  clear_break_request();
}

// Colour is on here, so the missing sequence comes from the unchanged attribute, not from a
// console without colour.
TEST(FailureReport, AlreadyLightGreySendsNoSequence) {
  RecordingDevice device;
  Console console(device, {.colour = true, .utf8 = true, .terminal = false, .width = 80});
  console.write_text_piece("x");  // light grey is the attribute the console starts with
  device.take();
  write_failure_report(console, {15, Location::kLineLength});
  EXPECT_EQ(device.bytes(), "\nError 15 at pgm-ctr: 130");
}

}  // namespace
}  // namespace decurly
