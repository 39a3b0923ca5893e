#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "files/input_stream.h"
#include "files/output_stream.h"
#include "support/byte_comparison.h"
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

/// A document of many CR LF lines full of codes, long enough for several
/// blocks, with lines of varying length so that block boundaries fall
/// everywhere in a line, and what decurly must make of it.
struct Document {
  std::string input;
  std::string converted;
  std::vector<std::size_t> input_line_ends;      ///< offset just past each line's CR LF
  std::vector<std::size_t> converted_line_ends;  ///< the same in `converted`

  /// The converted lines whose line end lies within the first `offset` bytes of the input.
  std::string converted_within(std::size_t offset) const;
};

/// Which lines of a document hold codes; the others need no change.
enum class Codes {
  kInEveryLine,
  kInNoLine,
  kInAlternateStretches,  ///< 12,000 lines with codes, 12,000 without, and so on
};

/// `lines` lines; lines of 50 to 90 bytes.
Document make_document(int lines, Codes codes = Codes::kInEveryLine);

/// Infiles of this size and more are converted on several threads, when
/// there are two processors or more.
constexpr std::size_t kLargeInfile = 1024 * 1024;

/// The processors decurly may run on.
unsigned processors_available();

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
