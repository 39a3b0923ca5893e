#include "conversion/file_conversion.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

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
// 256 KiB reads and 128 KiB writes took prose from 1.63 to 1.42 times cat's
// time; 1 MiB reads, whose runs of lines that stay are written from where
// they lie, took it from 1.30 to 1.21 (medians of 11 runs). Writes of
// 512 KiB were faster in some runs but took twice as long in others, one
// right after the other, so writes stay at 128 KiB. Lines shown on a
// device keep the smaller reads: the screen takes memory for each piece it
// shows. With threads, batches are read and written from buffers of their
// own, and the streams' small defaults keep the memory down.
constexpr StreamSizes kOneProcessor{.read_block = 1024 * 1024, .write_buffer = 128 * 1024};
constexpr StreamSizes kOneProcessorOntoADevice{.read_block = 256 * 1024,
                                               .write_buffer = 128 * 1024};

}  // namespace

StreamSizes stream_sizes_for(unsigned processors, bool onto_a_device) {
  if (processors < 2) return onto_a_device ? kOneProcessorOntoADevice : kOneProcessor;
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
  // Into a file or standard output, all the whole lines of a read are taken
  // at once, and runs of lines that need no change go to the writer as they
  // lie in the reader's block: a large run is written from there, without a
  // copy into the writer's buffer (a read and a write of each byte then cost
  // about what cat's copy does). From each line that changes on, the lines
  // are stripped and given CR LF in the writer's buffer, as many at a time as
  // fit in the room it always has, whatever their line ends: a block of
  // short lines costs about what one long line would. A device is given the
  // lines as it always was, converted in the room it gives.
  const bool runs_that_stay = output.writes_stretches_where_they_lie();
  const std::size_t most = runs_that_stay ? SIZE_MAX : InputStream::kLinesAtATime;
  // The look for the lines that stay stops at a Ctrl-Z as well, as at a
  // "{": only the lines that change are looked through for one on their
  // own, and the reader need not look at every byte for it.
  const bool finds_ctrl_z = runs_that_stay && input.leave_ctrl_z_to_caller();
  ConversionResult result;
  while (!input.at_end()) {
    if (const int signal_number = stop_requested()) {
      result.end = ConversionResult::End::kStopSignal;
      result.stop_signal = signal_number;
      return result;
    }
    const InputStream::Lines lines = input.read_lines(most);
    const char* at = lines.bytes.data();
    const char* const end = at + lines.bytes.size();
    while (at < end) {
      if (runs_that_stay) {
        const BatchPiece stays =
            lines_that_stay(at, static_cast<std::size_t>(end - at), lines.ends_the_data);
        output.write_lines(std::string_view(at, stays.length));
        result.lines += stays.lines;
        result.bytes += stays.length;
        at += stays.length;
        if (at == end) break;
      }
      std::size_t take = lines_at_once(at, static_cast<std::size_t>(end - at));
      bool ends_the_data = lines.ends_the_data && at + take == end;
      if (finds_ctrl_z) {
        if (const std::size_t before = length_before_ctrl_z(at, take); before < take) {
          take = before;
          ends_the_data = true;
        }
      }
      const ConvertedBatch made =
          convert_lines(at, take, ends_the_data, output.room_for_lines(kLongestStretch));
      output.add_lines(made.length);
      result.lines += made.lines;
      result.bytes += made.length;
      if (made.line_too_long) fail(error::kTextTooLong, Location::kLineLength);
      at += take;
      if (ends_the_data && at < end) {
        input.end_data_at(at);  // at the Ctrl-Z
        break;
      }
    }
  }
  return result;
}

}  // namespace decurly
