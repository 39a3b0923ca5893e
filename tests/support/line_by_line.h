#pragma once

// A slow, plain reference for the conversion of a whole Infile: the line
// reader and the stripper, line by line, and random Infiles that end the
// conversion in each of its ways. Shared by the tests of the line batches
// and of the one-thread conversion.

#include <cstdint>
#include <random>
#include <string>

#include "files/input_stream.h"
#include "files/line_end_bytes.h"
#include "files/output_stream.h"
#include "strip/strip_codes.h"
#include "support/documents.h"
#include "support/scoped_directory.h"
#include "support/stream_checks.h"

namespace decurly::testing {

/// What reading `bytes` as Infile line by line and stripping each line
/// writes, and the failure it ends in.
struct LineByLine {
  std::string outfile;
  std::string failure;
};

inline LineByLine converted_line_by_line(const std::string& bytes) {
  const ScopedDirectory dir;
  write_file(dir.file("in.txt"), bytes);
  RecordingScreen screen;
  const std::string failure = failure_of([&] {
    InputStream input(dir.file("in.txt"));
    OutputStream output(dir.file("out.txt"), input.opened(), screen);
    std::string line;
    while (!input.at_end()) {
      input.read_a_line(line);
      strip_codes(line);
      output.write_a_line(line);
    }
    output.finish();
  });
  return {read_file(dir.file("out.txt")), failure};
}

/// The start of a line at or behind `from`: behind the next CR LF.
inline std::size_t line_start_from(const std::string& document, std::size_t from) {
  const std::size_t line_end = document.find("\r\n", from);
  return line_end == std::string::npos ? document.size() : line_end + 2;
}

/// A random Infile with, by `seed`, one of the things that end the
/// conversion early or change how it ends.
inline std::string random_infile(std::uint32_t seed, std::mt19937& engine) {
  std::string document = random_document(seed, 5'000 + engine() % 80'000, DocumentKind::kEveryKind);
  const auto somewhere = [&] { return engine() % document.size(); };
  // Every Infile gets a line at the limit somewhere.
  document.insert(line_start_from(document, somewhere()),
                  std::string(kTextLimit - 3, 'L') + "{CS\r\n");
  switch (seed % 7) {
    case 0:
      document.insert(line_start_from(document, somewhere()),
                      std::string(kTextLimit + 1 + engine() % 2, 'T') + "\r\n");
      break;
    case 1:
      document.insert(somewhere(), 1, kCtrlZ);
      break;
    case 2:
      document += "a last line{{TMCS without a line end";
      break;
    case 3:
      document += "a last line ending in a lone CR\r";
      break;
    case 4:
      document += std::string(kTextLimit, 'l');  // at the limit, without a line end
      break;
    case 5:
      document += std::string(kTextLimit + 1, 'l');
      break;
    default:
      break;  // the random line ends
  }
  return document;
}

}  // namespace decurly::testing
