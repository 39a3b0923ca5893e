// What a stripper thread does with each batch of a large conversion, on each
// kind of document, in batches of 128 KiB cut behind a line end: the look
// that finds a batch needs no change, and the conversion of one that does.
// The threads, the reads and the writes are left out.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "conversion/line_batch.h"
#include "support/documents.h"

namespace {

using decurly::testing::DocumentKind;
using decurly::testing::DocumentLines;

constexpr std::size_t kSampleBytes = std::size_t{8} << 20;
constexpr std::size_t kBatchSize = 128 * 1024;

/// A document of CR LF lines and the batches it is cut into.
struct Batches {
  std::string document;
  std::vector<std::string_view> batches;
};

Batches batches_of(DocumentKind kind) {
  Batches sample;
  DocumentLines source(kind, 1);
  std::string line;
  while (sample.document.size() < kSampleBytes) {
    source.next_line(line);
    sample.document += line;
    sample.document += "\r\n";
  }
  const std::string& text = sample.document;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t from = start + kBatchSize - 1;
    std::size_t cut = text.size();
    if (from < text.size()) {
      if (const std::size_t end =
              decurly::end_of_first_line(text.data() + from, text.size() - from)) {
        cut = from + end;
      }
    }
    sample.batches.emplace_back(text.data() + start, cut - start);
    start = cut;
  }
  return sample;
}

void stays_as_it_is(benchmark::State& state, DocumentKind kind) {
  const Batches sample = batches_of(kind);
  for (auto _ : state) {
    for (const std::string_view batch : sample.batches) {
      benchmark::DoNotOptimize(decurly::stays_as_it_is(batch.data(), batch.size(), false));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.document.size()));
}

/// The look a stripper takes at each batch when the system copies what
/// stays: its pieces and its Ctrl-Z, `width` bytes at a time.
void split_line_batch_to_ctrl_z(benchmark::State& state, DocumentKind kind,
                                decurly::ScanWidth width) {
  const Batches sample = batches_of(kind);
  std::vector<decurly::BatchPiece> pieces(16);
  for (auto _ : state) {
    for (const std::string_view batch : sample.batches) {
      benchmark::DoNotOptimize(decurly::split_line_batch_to_ctrl_z(
          batch.data(), batch.size(), false, pieces.data(), pieces.size(), width));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.document.size()));
}

void convert_line_batch(benchmark::State& state, DocumentKind kind) {
  const Batches sample = batches_of(kind);
  std::vector<char> out;
  for (auto _ : state) {
    for (const std::string_view batch : sample.batches) {
      const decurly::ConvertedBatch converted =
          decurly::convert_line_batch(batch.data(), batch.size(), false, out);
      benchmark::DoNotOptimize(converted.length);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.document.size()));
}

BENCHMARK_CAPTURE(stays_as_it_is, prose, DocumentKind::kProse)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(split_line_batch_to_ctrl_z, prose, DocumentKind::kProse,
                  decurly::ScanWidth::kWidest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(split_line_batch_to_ctrl_z, prose_sixteen_bytes, DocumentKind::kProse,
                  decurly::ScanWidth::kSixteenBytes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert_line_batch, prose, DocumentKind::kProse)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert_line_batch, dense, DocumentKind::kDense)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert_line_batch, long, DocumentKind::kLong)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
