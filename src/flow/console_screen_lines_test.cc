#include "flow/console_screen_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "conversion/file_conversion.h"
#include "files/input_stream.h"
#include "files/output_stream.h"
#include "support/byte_comparison.h"
#include "support/documents.h"
#include "support/line_rules.h"
#include "support/recording_device.h"
#include "support/scoped_directory.h"
#include "support/stream_checks.h"
#include "support/watched_signals.h"

namespace decurly {
namespace {

using testing::RecordingDevice;

constexpr ConsoleTraits kTraits{.colour = true, .utf8 = true, .terminal = false, .width = 80};

/// What the console sends for `converted` (lines ending in CR LF), shown
/// line by line as text pieces and line ends, after "head".
std::string shown_line_by_line(std::string_view converted) {
  RecordingDevice device;
  Console console(device, kTraits);
  console.write_text_piece("head");
  for (std::string_view rest = converted; !rest.empty();) {
    const std::size_t line_end = rest.find("\r\n");
    console.write_text_piece_unchecked(rest.substr(0, line_end));
    console.end_the_line();
    rest.remove_prefix(line_end + 2);
  }
  return device.bytes();
}

struct Shown {
  std::string failure;
  std::string bytes;
};

/// Converts `infile` to "SCRN:" on a console after "head", as the program
/// does, with the threads of `plan`.
Shown shown_on_the_screen(const std::string& infile, ThreadPlan plan) {
  const testing::WatchedSignals watch;
  RecordingDevice device;
  Console console(device, kTraits);
  console.write_text_piece("head");
  const std::string failure = failure_of([&] {
    InputStream input(infile);
    ConsoleScreenLines screen(console);
    OutputStream output("SCRN:", input.opened(), screen);
    convert_all_lines_with(input, output, plan);
    output.finish();
  });
  return {failure, device.bytes()};
}

// A large Infile goes to the screen in batches, on several threads or on
// one, or in blocks held and shown many lines at a time: the console shows
// each line as a piece and a line end all the same, and a line too long
// fails after all the lines before it.
TEST(ConsoleScreenLines, ALargeInfileShowsAsLineByLineOnOneThreadAndOnSeveral) {
  testing::ScopedDirectory dir;
  const std::string document =
      testing::random_document(14, std::size_t{3} << 20, testing::DocumentKind::kEveryKind);
  const std::string too_long = std::string(kTextLimit + 1, 'x') + "\r\nnever shown\r\n";
  const std::string shown = shown_line_by_line(testing::converted_by_the_rules(document));
  struct Case {
    const char* what;
    std::string infile;
    std::string failure;
  } const cases[] = {
      {"every kind of line", document, "no failure"},
      {"a line too long behind them", document + too_long,
       report(error::kTextTooLong, Location::kLineLength)},
  };
  for (const Case& c : cases) {
    const std::string infile = dir.file("in.txt");
    testing::write_file(infile, c.infile);
    for (const ThreadPlan plan : {ThreadPlan{}, ThreadPlan{.in_batches = true, .strippers = 1},
                                  ThreadPlan{.in_batches = true, .strippers = 2}}) {
      SCOPED_TRACE(std::string(c.what) + (plan.in_batches ? ", in batches with " : ", in blocks") +
                   (plan.in_batches ? std::to_string(plan.strippers) + " strippers" : ""));
      const Shown on_the_screen = shown_on_the_screen(infile, plan);
      EXPECT_EQ(on_the_screen.failure, c.failure);
      EXPECT_TRUE(testing::same_bytes(on_the_screen.bytes, shown));
    }
  }
}

}  // namespace
}  // namespace decurly
