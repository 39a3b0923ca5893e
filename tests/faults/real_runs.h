#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "console/answer_prompt.h"
#include "files/input_stream.h"
#include "files/output_stream.h"
#include "flow/dialogue.h"
#include "platform/processors.h"
#include "support/byte_comparison.h"
#include "support/documents.h"
#include "support/run_program.h"

namespace decurly::testing {

/// The decurly binary under test.
extern const std::string kDecurly;

/// How decurly ends a line on its console (standard error).
extern const std::string kConsoleLineEnd;

/// decurly reads Infile and writes Outfile in blocks of this many bytes.
constexpr std::size_t kBlockSize = InputStream::kDefaultBlockSize;
static_assert(OutputStream::kDefaultBufferSize == kBlockSize,
              "the fault tests count reads and writes in one block size");

/// Infiles of this size and more are converted on several threads, when
/// there are two processors or more.
constexpr std::size_t kLargeInfile = 1024 * 1024;

/// The failure report that ends `shown` ("Error n at pgm-ctr: m" and its
/// line end), or "" when there is none.
std::string failure_report(const std::string& shown);

/// What a report line looks like on the console.
std::string report_line(int error_number, int location);

/// `text` is `full` cut after one of its CR LF line ends (or empty).
bool is_whole_line_prefix(const std::string& text, const std::string& full);

/// A run of decurly with `arguments` in `directory`, standard input closed.
ProgramRun decurly_run(const std::string& directory, std::vector<std::string> arguments);

/// The same run under `wrapper` (a program and its options), e.g. prlimit or strace.
ProgramRun wrapped_run(const std::string& directory, std::vector<std::string> wrapper,
                       std::vector<std::string> arguments);

/// The path of `program` on the usual system folders, or "" when it is not there.
std::string find_program(const std::string& program);

}  // namespace decurly::testing
