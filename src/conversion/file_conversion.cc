#include "conversion/file_conversion.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "conversion/parallel_conversion.h"
#include "files/input_stream.h"
#include "files/output_stream.h"
#include "platform/processors.h"
#include "platform/signals.h"
#include "strip/strip_codes.h"

namespace decurly {

namespace {

// Threads cost more than they bring below this size.
constexpr std::uint64_t kSmallestSharedFile = 1024 * 1024;

// Beyond this many the writer, copying a file's worth, is what they wait for.
constexpr unsigned kMostStrippers = 4;

/// The threads that convert beside the cutting thread and the writer, or 0
/// when the file is too small to gain from them or there is one processor.
unsigned strippers_for(const InputStream& input, const OutputStream& output) {
  if (input.size_when_opened() < kSmallestSharedFile || !output.writes_to_a_descriptor()) return 0;
  const unsigned processors = processors_available();
  if (processors < 2) return 0;
  return std::clamp(processors - 2, 1U, kMostStrippers);
}

}  // namespace

void convert_all_lines(InputStream& input, OutputStream& output) {
  convert_all_lines_with(input, output, strippers_for(input, output));
}

void convert_all_lines_with(InputStream& input, OutputStream& output, unsigned strippers) {
  std::unique_ptr<ParallelConversion> conversion;
  if (strippers > 0) {
    conversion = ParallelConversion::start(input, output, {.strippers = strippers});
  }
  if (conversion) {
    conversion->convert();
  } else {
    convert_on_one_thread(input, output);
  }
  // Each read and copy looked at Infile as it ended; this last look covers
  // what the file went through since, before the run can say " Done ".
  input.make_sure_it_is_unchanged();
}

void convert_on_one_thread(InputStream& input, OutputStream& output) {
  // Lines that end in CR LF keep their line ends and go from the reader's
  // block to the writer's in one stretch, stripped on the way; a block of
  // them costs what one line would. The rest go one by one.
  std::string line;
  while (!input.at_end()) {
    if (stop_requested() != 0) return;
    if (const std::string_view lines = input.read_whole_lines(); !lines.empty()) {
      char* room = output.room_for_lines(lines.size());
      output.add_lines(strip_codes(lines.data(), lines.size(), room));
      continue;
    }
    input.read_a_line(line);
    strip_codes(line);
    output.write_a_line(line);
  }
}

}  // namespace decurly
