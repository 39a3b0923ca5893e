// The pieces of each line batch (split_line_batch: runs of lines that stay
// as they are, left to the system's copy, and the lines that change between
// them) against the batch converted whole: the fuzz input is cut into
// batches as the cutting thread cuts a file, each batch is split, its
// pieces that change are converted on their own and those that stay are
// taken as they are. Put together they must be the batch's conversion, with
// the same stop before a line too long, and each piece must keep its
// promises: whole lines, a piece that stays needs no change and is long
// enough to be worth a copy. The batch as read, with a Ctrl-Z in it, is cut
// at the Ctrl-Z in the same look as its pieces, as the Ctrl-Z found first,
// by the widest look and by the sixteen-byte one alike.
//
// Input: byte 0 picks the batch size, byte 1 the most pieces (1 to 16),
// byte 2 (when not 0) puts a run of plain CR LF lines of about 20 KiB into
// the file, so that pieces can stay; the rest is the file.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch_cutting.h"
#include "conversion/line_batch.h"

namespace decurly::testing {
namespace {

void check_pieces(const CutBatch& batch, std::size_t most) {
  std::vector<BatchPiece> pieces(most);
  const std::size_t count =
      split_line_batch(batch.bytes, batch.length, batch.ends_the_data, pieces.data(), most);
  if (count > most || (count == 0) != (batch.length == 0)) __builtin_trap();
  std::vector<char> whole;
  const ConvertedBatch expected =
      convert_line_batch(batch.bytes, batch.length, batch.ends_the_data, whole);
  std::string made;
  std::vector<char> out;
  bool line_too_long = false;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const BatchPiece& piece = pieces[i];
    const char* bytes = batch.bytes + at;
    const bool last = i + 1 == count;
    if (piece.length == 0 || at + piece.length > batch.length) __builtin_trap();
    // Every piece but the last ends behind a line end.
    if (!last && end_of_whole_lines(bytes, piece.length + 1) != piece.length) __builtin_trap();
    if (piece.stays) {
      if (!stays_as_it_is(bytes, piece.length, batch.ends_the_data && last)) __builtin_trap();
      if (piece.length < kShortestCopy && count != 1) __builtin_trap();
      if (piece.lines != static_cast<std::size_t>(std::count(bytes, bytes + piece.length, '\r'))) {
        __builtin_trap();  // the lines of a piece that stays are counted as the system copies them
      }
      made.append(bytes, piece.length);
    } else {
      const ConvertedBatch converted =
          convert_line_batch(bytes, piece.length, batch.ends_the_data && last, out);
      made.append(out.data(), converted.length);
      if (converted.line_too_long) {
        if (!last) __builtin_trap();
        line_too_long = true;
      }
    }
    at += piece.length;
  }
  if (at != batch.length) __builtin_trap();
  if (line_too_long != expected.line_too_long) __builtin_trap();
  if (made != std::string_view(whole.data(), expected.length)) __builtin_trap();
}

/// The batch as read, its Ctrl-Z in it, cut at the Ctrl-Z in the same look
/// as its pieces, as many bytes at a time as the processor can and sixteen:
/// the same length and pieces as the Ctrl-Z found first.
void check_split_to_ctrl_z(const CutBatch& batch, std::size_t read, std::size_t most) {
  std::vector<BatchPiece> expected(most);
  const std::size_t count = split_line_batch(batch.bytes, batch.length, batch.ends_the_data,
                                             expected.data(), most, ScanWidth::kSixteenBytes);
  for (const ScanWidth width : {ScanWidth::kWidest, ScanWidth::kSixteenBytes}) {
    std::vector<BatchPiece> fused(most);
    const SplitBatch split = split_line_batch_to_ctrl_z(batch.bytes, read, batch.ends_the_data,
                                                        fused.data(), most, width);
    if (split.length != batch.length || split.pieces != count) __builtin_trap();
    for (std::size_t i = 0; i < count; ++i) {
      if (fused[i].length != expected[i].length || fused[i].stays != expected[i].stays ||
          fused[i].lines != expected[i].lines) {
        __builtin_trap();
      }
    }
  }
}

}  // namespace
}  // namespace decurly::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace decurly::testing;
  if (size < 3) return 0;
  const std::size_t batch_size = batch_size_for(data[0]);
  const std::size_t most = 1 + data[1] % 16;
  std::string file(reinterpret_cast<const char*>(data) + 3, size - 3);
  if (data[2] != 0) {
    std::string plain;
    while (plain.size() < 20'000 + data[2] * 16u) plain += "plain words, no codes\r\n";
    const std::size_t cr = file.find('\r', file.size() * data[2] / 256);
    const std::size_t at = cr == std::string::npos ? file.size() : cr + 1;
    file.insert(at, plain);
  }
  for (std::size_t start = 0;;) {
    const CutBatch batch = cut_batch(file, start, batch_size);
    check_pieces(batch, most);
    // As read: up to the cut, a Ctrl-Z in it included.
    check_split_to_ctrl_z(batch, batch.next_start - start, most);
    if (batch.ends_the_data) return 0;
    start = batch.next_start;
  }
}
