// The line reader over a whole file of each kind of document, with its own
// block size: as the conversion loop reads (stretches of whole lines by
// read_whole_lines, the rest by read_a_line) and line by line. The file is
// written once into a fresh directory under $TMPDIR and read from the page
// cache.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/documents.h"
#include "files/input_stream.h"

namespace {

using decurly::testing::DocumentKind;
using decurly::testing::DocumentLines;

constexpr std::size_t kFileBytes = std::size_t{64} << 20;

/// A document on disk in its own directory, removed with it at the end.
class DocumentFile {
 public:
  DocumentFile(DocumentKind kind, std::size_t line_length) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/decurly-read-a-line-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    directory_ = pattern;
    path_ = directory_ + "/document.txt";
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    if (out == nullptr) std::abort();
    DocumentLines lines(kind, 1, line_length);
    std::string line;
    while (bytes_ < kFileBytes) {
      lines.next_line(line);
      line += "\r\n";
      std::fwrite(line.data(), 1, line.size(), out);
      bytes_ += line.size();
    }
    if (std::fclose(out) != 0) std::abort();
  }
  ~DocumentFile() {
    unlink(path_.c_str());
    rmdir(directory_.c_str());
  }
  DocumentFile(const DocumentFile&) = delete;
  DocumentFile& operator=(const DocumentFile&) = delete;

  const std::string& path() const { return path_; }
  std::size_t bytes() const { return bytes_; }

 private:
  std::string directory_;
  std::string path_;
  std::size_t bytes_ = 0;
};

void read_a_line(benchmark::State& state, DocumentKind kind, std::size_t line_length) {
  const DocumentFile file(kind, line_length);
  std::string line;
  for (auto _ : state) {
    decurly::InputStream input(file.path());
    while (!input.at_end()) {
      input.read_a_line(line);
      benchmark::DoNotOptimize(line.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes()));
}

void read_whole_lines(benchmark::State& state, DocumentKind kind, std::size_t line_length) {
  const DocumentFile file(kind, line_length);
  std::string line;
  for (auto _ : state) {
    decurly::InputStream input(file.path());
    while (!input.at_end()) {
      const std::string_view stretch = input.read_whole_lines();
      benchmark::DoNotOptimize(stretch.data());
      if (stretch.empty()) input.read_a_line(line);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes()));
}

BENCHMARK_CAPTURE(read_whole_lines, prose, DocumentKind::kProse, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_whole_lines, dense, DocumentKind::kDense, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_whole_lines, long, DocumentKind::kLong, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_whole_lines, long_pattern_100_byte_lines, DocumentKind::kLong, 100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_a_line, prose, DocumentKind::kProse, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_a_line, dense, DocumentKind::kDense, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_a_line, long, DocumentKind::kLong, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_a_line, long_pattern_100_byte_lines, DocumentKind::kLong, 100)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
