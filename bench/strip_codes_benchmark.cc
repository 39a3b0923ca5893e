// strip_codes on each kind of document: on stretches of whole lines, as the
// conversion loop strips them, and line by line, with the literal 150 passes
// it must match beside it for scale. Line by line, each line is first copied
// into a work string; "copy_only" is that copy alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/hard_inputs.h"
#include "strip/strip_codes.h"
#include "support/documents.h"
#include "support/literal_stripper.h"

namespace {

using decurly::testing::DocumentKind;
using decurly::testing::DocumentLines;

constexpr std::size_t kSampleBytes = std::size_t{4} << 20;
constexpr std::size_t kLiteralSampleBytes = std::size_t{256} << 10;

struct Sample {
  std::vector<std::string> lines;
  std::size_t bytes = 0;
};

Sample sample_of(DocumentKind kind, std::size_t line_length, std::size_t bytes) {
  DocumentLines source(kind, 1, line_length);
  Sample sample;
  std::string line;
  while (sample.bytes < bytes) {
    source.next_line(line);
    sample.bytes += line.size();
    sample.lines.push_back(line);
  }
  return sample;
}

template <typename Strip>
void run(benchmark::State& state, const Sample& sample, Strip strip) {
  std::string work;
  work.reserve(32768);
  for (auto _ : state) {
    for (const std::string& line : sample.lines) {
      work.assign(line);
      strip(work);
      benchmark::DoNotOptimize(work.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes));
  state.counters["lines"] = static_cast<double>(sample.lines.size());
}

// The most the conversion loop hands the stripper at a time: a line at the
// limit with its CR LF.
constexpr std::size_t kLongestStretch = 32752;

/// Strips every one of `stretches` into a separate buffer, per iteration.
void time_stretches(benchmark::State& state, const std::vector<std::string>& stretches) {
  std::vector<char> out(kLongestStretch);
  std::size_t bytes = 0;
  for (const std::string& stretch : stretches) bytes += stretch.size();
  for (auto _ : state) {
    for (const std::string& stretch : stretches) {
      benchmark::DoNotOptimize(decurly::strip_codes(stretch.data(), stretch.size(), out.data()));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

/// The sample as the conversion loop strips it: stretches of whole lines
/// with their CR LFs, each at most kLongestStretch bytes.
void strip_stretches(benchmark::State& state, DocumentKind kind, std::size_t line_length) {
  const Sample sample = sample_of(kind, line_length, kSampleBytes);
  std::vector<std::string> stretches(1);
  for (const std::string& line : sample.lines) {
    if (stretches.back().size() + line.size() + 2 > kLongestStretch) stretches.emplace_back();
    stretches.back() += line + "\r\n";
  }
  time_stretches(state, stretches);
}

/// The same on 4 MiB of a hard input, cut into stretches at its pieces.
void strip_hard_stretches(benchmark::State& state, decurly::bench::HardInput input) {
  decurly::bench::HardInputBytes source(input, 1);
  std::vector<std::string> stretches(1);
  std::string piece;
  for (std::size_t bytes = 0; bytes < kSampleBytes; bytes += piece.size()) {
    source.next_piece(piece);
    piece.resize(std::min(piece.size(), kLongestStretch));
    if (stretches.back().size() + piece.size() > kLongestStretch) stretches.emplace_back();
    stretches.back() += piece;
  }
  time_stretches(state, stretches);
}

void strip_codes(benchmark::State& state, DocumentKind kind, std::size_t line_length) {
  run(state, sample_of(kind, line_length, kSampleBytes),
      [](std::string& line) { decurly::strip_codes(line); });
}

void copy_only(benchmark::State& state, DocumentKind kind, std::size_t line_length) {
  run(state, sample_of(kind, line_length, kSampleBytes), [](std::string&) {});
}

void literal_150_passes(benchmark::State& state, DocumentKind kind, std::size_t line_length) {
  run(state, sample_of(kind, line_length, kLiteralSampleBytes),
      [](std::string& line) { line = decurly::testing::literal_strip_codes(std::move(line)); });
}

BENCHMARK_CAPTURE(strip_stretches, prose, DocumentKind::kProse, 0);
BENCHMARK_CAPTURE(strip_stretches, dense, DocumentKind::kDense, 0);
BENCHMARK_CAPTURE(strip_stretches, long, DocumentKind::kLong, 0);
BENCHMARK_CAPTURE(strip_hard_stretches, code_run, decurly::bench::HardInput::kCodeRun);
BENCHMARK_CAPTURE(strip_hard_stretches, cascade, decurly::bench::HardInput::kCascade);
BENCHMARK_CAPTURE(strip_hard_stretches, vocabulary_cascade,
                  decurly::bench::HardInput::kVocabularyCascade);
BENCHMARK_CAPTURE(strip_hard_stretches, chain, decurly::bench::HardInput::kChain);
BENCHMARK_CAPTURE(strip_hard_stretches, braces, decurly::bench::HardInput::kBraces);
BENCHMARK_CAPTURE(strip_hard_stretches, longest_dense, decurly::bench::HardInput::kLongestDense);
BENCHMARK_CAPTURE(strip_hard_stretches, sparse, decurly::bench::HardInput::kSparse);
BENCHMARK_CAPTURE(copy_only, prose, DocumentKind::kProse, 0);
BENCHMARK_CAPTURE(strip_codes, prose, DocumentKind::kProse, 0);
BENCHMARK_CAPTURE(strip_codes, dense, DocumentKind::kDense, 0);
BENCHMARK_CAPTURE(strip_codes, long, DocumentKind::kLong, 0);
// The per-byte cost of long and short lines of the same pattern.
BENCHMARK_CAPTURE(strip_codes, long_pattern_100_byte_lines, DocumentKind::kLong, 100);
BENCHMARK_CAPTURE(strip_codes, long_pattern_32750_byte_lines, DocumentKind::kLong, 32750);
BENCHMARK_CAPTURE(strip_codes, dense_pattern_100_byte_lines, DocumentKind::kDense, 100);
BENCHMARK_CAPTURE(strip_codes, dense_pattern_32750_byte_lines, DocumentKind::kDense, 32750);
BENCHMARK_CAPTURE(literal_150_passes, dense, DocumentKind::kDense, 0);
BENCHMARK_CAPTURE(literal_150_passes, long, DocumentKind::kLong, 0);

}  // namespace

BENCHMARK_MAIN();
