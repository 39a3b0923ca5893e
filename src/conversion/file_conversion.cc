#include "conversion/file_conversion.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "conversion/line_batch.h"
#include "conversion/parallel_conversion.h"
#include "core/failure.h"
#include "files/input_stream.h"
#include "files/output_stream.h"
#include "platform/processors.h"
#include "platform/signals.h"

namespace decurly {

namespace {

// Threads cost more than they bring below this size.
constexpr std::uint64_t kSmallestSharedFile = 1024 * 1024;

// Beyond this many the writer, copying a file's worth, is what they wait
// for; a fourth was no faster and its converted buffers, twice a batch for
// a file of lone CRs, took the memory above 4 MiB.
constexpr unsigned kMostStrippers = 3;

// On one processor, the calling thread reads, converts and writes every
// byte. The system's reads into decurly cost less per byte in larger pieces
// (see InputStream for where they land): against 64 KiB reads and writes,
// these took prose from 1.63 to 1.42 times cat's time and long lines from
// 2.78 to 2.60. Writes of 256 KiB and more were faster in some runs but
// took up to twice as long in others, in runs one right after the other.
// With threads, batches are read and written from buffers of their own,
// and the streams' small defaults keep the memory down.
constexpr std::size_t kOneProcessorReads = 256 * 1024;
constexpr std::size_t kOneProcessorWrites = 128 * 1024;

}  // namespace

StreamSizes stream_sizes_for(unsigned processors) {
  if (processors < 2) return {kOneProcessorReads, kOneProcessorWrites};
  return {InputStream::kDefaultBlockSize, OutputStream::kDefaultBufferSize};
}

ThreadPlan thread_plan_for(std::uint64_t size, bool into_a_descriptor, unsigned processors) {
  if (size < kSmallestSharedFile || !into_a_descriptor) return {};
  // On one processor, threads only take turns. Batches cut, converted and
  // written on this thread alone were measured too: the system's copy made
  // prose a tenth faster, but reading each batch into the process made dense
  // text a twelfth and lone CRs a third slower than blocks of lines do.
  if (processors < 2) return {};
  return {.in_batches = true, .strippers = std::clamp(processors - 2, 1U, kMostStrippers)};
}

ConversionResult convert_all_lines(InputStream& input, OutputStream& output) {
  return convert_all_lines_with(
      input, output,
      thread_plan_for(input.size_when_opened(), output.writes_to_a_descriptor(),
                      processors_available()));
}

ConversionResult convert_all_lines_with(InputStream& input, OutputStream& output, ThreadPlan plan) {
  std::unique_ptr<ParallelConversion> conversion;
  if (plan.in_batches) {
    conversion = ParallelConversion::start(input, output, {.strippers = plan.strippers});
  }
  ConversionResult result =
      conversion ? conversion->convert() : convert_on_one_thread(input, output);
  // Each read and copy looked at Infile as it ended; this last look covers
  // what the file went through since, before the run can say " Done ".
  input.make_sure_it_is_unchanged();
  // A signal that came after the last line stops the run all the same.
  if (const int signal_number = stop_requested()) {
    result.end = ConversionResult::End::kStopSignal;
    result.stop_signal = signal_number;
  }
  return result;
}

ConversionResult convert_on_one_thread(InputStream& input, OutputStream& output) {
  // The lines in hand go from the reader's block to the writer's, many at a
  // time whatever their line ends, stripped and given CR LF on the way: a
  // block of short lines costs about what one long line would.
  ConversionResult result;
  while (!input.at_end()) {
    if (const int signal_number = stop_requested()) {
      result.end = ConversionResult::End::kStopSignal;
      result.stop_signal = signal_number;
      return result;
    }
    const InputStream::Lines lines = input.read_lines();
    char* room = output.room_for_lines(kLongestStretch);
    const ConvertedBatch made =
        convert_lines(lines.bytes.data(), lines.bytes.size(), lines.ends_the_data, room);
    output.add_lines(made.length);
    result.lines += made.lines;
    result.bytes += made.length;
    if (made.line_too_long) fail(error::kTextTooLong, Location::kLineLength);
  }
  return result;
}

}  // namespace decurly
