#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion/conversion_result.h"

namespace decurly {

class InputStream;
class OutputStream;

/// Converts every line of `input` into `output`: on several threads when
/// the file is large enough and there are processors for them (see
/// `thread_plan_for`), else on the calling thread. Either way Outfile gets
/// the same bytes. Returns at the
/// end of the data, or at a line boundary once a stop signal has come
/// (also when it came after the last line); throws the first failure, after
/// the lines before it are written. An Infile that changed while it was
/// converted fails with error 70 at the reading place (see fail_if_changed).
ConversionResult convert_all_lines(InputStream& input, OutputStream& output);

/// How a conversion shares its work among threads.
struct ThreadPlan {
  /// In line batches (see ParallelConversion), the lines that need no
  /// change copied by the system; else blocks of lines as they are read.
  bool in_batches = false;
  /// In batches: the threads that convert them beside a cutting and a
  /// writer thread (at least 1).
  unsigned strippers = 0;
};

/// The plan for a regular Infile of `size` bytes (0 for any other input)
/// into a file or standard output (`into_a_descriptor`) or a device, with
/// `processors` to run on: batches only for a file of 1 MiB or more into a
/// descriptor, on more than one processor.
ThreadPlan thread_plan_for(std::uint64_t size, bool into_a_descriptor, unsigned processors);

/// How much the streams of a run move per call of the system.
struct StreamSizes {
  std::size_t read_block = 0;    ///< each read of InputStream
  std::size_t write_buffer = 0;  ///< what OutputStream gathers before a write
};

/// The sizes for a run on `processors` into Outfile, which is a device
/// (`onto_a_device`: "SCRN:", "NULL:", a printer or a serial port) or not;
/// both are known before Infile is opened. Larger ones where every
/// conversion is on the calling thread, largest into a file or standard
/// output.
StreamSizes stream_sizes_for(unsigned processors, bool onto_a_device);

/// The same as `convert_all_lines` with the threads of `plan` (on the
/// calling thread alone when the threads cannot be had).
ConversionResult convert_all_lines_with(InputStream& input, OutputStream& output, ThreadPlan plan);

/// The same on the calling thread alone.
ConversionResult convert_on_one_thread(InputStream& input, OutputStream& output);

}  // namespace decurly
