#include "conversion/parallel_conversion.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "conversion/line_batch.h"
#include "core/failure.h"
#include "files/input_stream.h"
#include "files/output_stream.h"
#include "platform/signals.h"

namespace decurly {

namespace {

// Batches cut ahead of the writer. Cutting costs little and a batch that
// needs no change takes no buffer, so the cutting thread can go far ahead
// and has to be woken seldom; waking it costs the writer a system call.
constexpr std::size_t kBatchesAhead = 32;

// Converted buffers: one for every stripper, and two for batches that wait
// for the writer.
constexpr std::size_t kBuffersBesideStrippers = 2;

// Unchanged lines are copied by the system in pieces of at least this
// much, from and to multiples of kCopyAlignment in Infile: the system's copy
// between files moves 64 KiB at a time and is a good part slower when those
// do not line up with the files' own pages. In a file that needs no change,
// they line up in Outfile too.
constexpr std::size_t kCopyAtOnce = 1024 * 1024;
// The system's page, within which Infile's and Outfile's offsets must agree
// for its copy to be fast.
constexpr std::uint64_t kSystemPage = 4096;
constexpr std::size_t kCopyAlignment = 64 * 1024;

// The most bytes a batch of `count` bytes converts to: a lone CR gets its
// LF, and a last line without a line end a CR LF.
constexpr std::size_t most_converted_for(std::size_t count) { return 2 * count + 2; }

// What the cutting thread reads first to find a line end: a few lines.
// Where none ends there, each read is twice the one before, up to
// kLargestWindow: a line of 30,000 bytes took 4.4 reads of 4 KiB a cut, and
// a read costs about as much as 25 KiB of its bytes.
constexpr std::size_t kWindow = 4096;
constexpr std::size_t kLargestWindow = 4 * kWindow;

// How far from where a cut is wanted a line end must come: a line at the
// limit and its CR, and the byte behind it.
constexpr std::size_t kFarthestLineEnd = kTextLimit + 2;

/// A piece of `bytes` that stays as it is, put into `out` from `at` as its
/// own conversion: split_line_batch has scanned it already.
ConvertedBatch copy_piece(const char* bytes, const BatchPiece& piece, std::vector<char>& out,
                          std::size_t at) {
  if (out.size() < at + piece.length) {
    // Grown as the conversions grow it: by a quarter, filled only as far as used.
    if (out.capacity() < at + piece.length) out.reserve((at + piece.length) * 5 / 4);
    out.resize(at + piece.length);
  }
  std::memcpy(out.data() + at, bytes, piece.length);
  return {.length = piece.length, .lines = piece.lines};
}

/// A batch seen where the system keeps Infile (see `InputStream::map_at`),
/// let go of at every way out of its conversion.
class MappedBatch {
 public:
  MappedBatch(const InputStream& input, std::uint64_t offset, std::size_t count)
      : input_(input), bytes_(input.map_at(offset, count)), count_(count) {}
  ~MappedBatch() {
    if (bytes_ != nullptr) input_.let_go(bytes_, count_);
  }
  MappedBatch(const MappedBatch&) = delete;
  MappedBatch& operator=(const MappedBatch&) = delete;

  /// nullptr when the batch could not be mapped: then it is read.
  const char* bytes() const { return bytes_; }
  /// True when what was scanned was Infile's bytes (see `InputStream::let_go`).
  bool let_go() { return input_.let_go(std::exchange(bytes_, nullptr), count_); }

 private:
  const InputStream& input_;
  const char* bytes_;
  std::size_t count_;
};

}  // namespace

ParallelConversion::ParallelConversion(const InputStream& input, OutputStream& output,
                                       const ParallelSettings& settings)
    : input_(input),
      output_(output),
      settings_{std::max(settings.strippers, 1U), std::max<std::size_t>(settings.batch_size, 1),
                settings.map_batches},
      batch_capacity_(settings_.batch_size + kFarthestLineEnd + kWindow) {}

std::unique_ptr<ParallelConversion> ParallelConversion::start(const InputStream& input,
                                                              OutputStream& output,
                                                              const ParallelSettings& settings) {
  std::unique_ptr<ParallelConversion> conversion;
  try {
    conversion.reset(new ParallelConversion(input, output, settings));
    conversion->window_ = std::make_unique_for_overwrite<char[]>(kLargestWindow);
    conversion->batches_.resize(kBatchesAhead);
    // A converted buffer grows to what its batches need when it is first
    // used; a file that needs no change touches none of them.
    const unsigned strippers = conversion->settings_.strippers;
    conversion->converted_.resize(strippers + kBuffersBesideStrippers);
    for (std::size_t i = 0; i < conversion->converted_.size(); ++i) {
      conversion->free_buffers_.push_back(i);
    }
    conversion->given_.reserve(conversion->converted_.size());
    // The lines shown on the screen are made ready on the strippers, which
    // have just converted them, rather than on the writer, the one thread
    // every batch goes through: it then only sends them.
    conversion->form_ = output.form_for_lines();
    if (conversion->form_ != nullptr) {
      conversion->made_.resize(conversion->converted_.size());
      conversion->most_made_ =
          conversion->form_->most_bytes_for(most_converted_for(conversion->batch_capacity_));
    }
    conversion->buffer_given_ = std::vector<std::condition_variable>(kBatchesAhead);
    for (unsigned i = 0; i < strippers; ++i) {
      conversion->stripper_bytes_.push_back(
          std::make_unique_for_overwrite<char[]>(conversion->batch_capacity_));
    }
    // With one, the writer converts too while it waits: on two processors
    // it would wait for the one stripper about half the time.
    if (strippers == 1) {
      conversion->writer_bytes_ =
          std::make_unique_for_overwrite<char[]>(conversion->batch_capacity_);
    }
    conversion->threads_.reserve(strippers + 1);
    {
      const OutsideSignalsBlocked blocked;
      for (unsigned i = 0; i < strippers; ++i) {
        conversion->threads_.emplace_back(&ParallelConversion::convert_batches, conversion.get(),
                                          conversion->stripper_bytes_[i].get());
      }
    }
    // The writer is the one thread that may wait for ever (a pipe or FIFO
    // nobody reads), so the signals from outside go to it while the
    // conversion runs (see `convert`): a Ctrl+C then interrupts that wait.
    conversion->threads_.emplace_back(&ParallelConversion::write_batches, conversion.get());
  } catch (const std::bad_alloc&) {
    return nullptr;  // the destructor stops the threads already started
  } catch (const std::system_error&) {
    return nullptr;
  }
  return conversion;
}

ParallelConversion::~ParallelConversion() { stop_threads(); }

void ParallelConversion::stop_threads() {
  {
    const std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  batch_cut_.notify_all();
  for (std::condition_variable& given : buffer_given_) given.notify_all();
  batch_converted_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

ConversionResult ParallelConversion::convert() {
  // Only reads of a regular file and waits for the other threads here.
  const OutsideSignalsBlocked to_the_writer;
  cut_batches();
  drain();
  if (writer_failure_) std::rethrow_exception(writer_failure_);
  if (const int signal_number = stop_requested()) {
    written_.end = ConversionResult::End::kStopSignal;
    written_.stop_signal = signal_number;
  }
  return written_;
}

void ParallelConversion::drain() {
  {
    const std::lock_guard lock(mutex_);
    no_more_batches_ = true;
  }
  batch_cut_.notify_all();
  batch_converted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

// --- the cutting thread -----------------------------------------------------

void ParallelConversion::cut_batches() {
  std::uint64_t start = 0;
  for (;;) {
    // A stop signal: what is handed on is still written, the rest not read.
    if (stop_requested() != 0) return;
    Batch* batch = next_free_batch();
    if (batch == nullptr) return;
    const bool last = cut(*batch, start);
    hand_on(*batch);
    if (last) return;
  }
}

bool ParallelConversion::cut(Batch& batch, std::uint64_t& start) {
  batch.offset = start;
  std::uint64_t readable_end = start;
  try {
    const Cut cut = cut_behind_a_line_end(start + settings_.batch_size - 1, readable_end);
    batch.length = static_cast<std::size_t>(cut.offset - start);
    batch.ends_the_data = cut.ends_the_data;
  } catch (...) {
    // The lines before the refused bytes are still read and written; the
    // refusal is reported behind them.
    batch.length = static_cast<std::size_t>(readable_end - start);
    batch.failure = std::current_exception();
  }
  start += batch.length;
  return batch.ends_the_data || batch.failure;
}

ParallelConversion::Cut ParallelConversion::cut_behind_a_line_end(std::uint64_t from,
                                                                  std::uint64_t& readable_end) {
  std::size_t size = kWindow;
  for (std::uint64_t at = from;;) {
    std::size_t got = 0;
    std::size_t read_before_a_refusal = 0;
    try {
      // Only the cut is made from these bytes; each batch's own read finds a
      // file that has changed.
      got = input_.read_to_look_at(at, window_.get(), size, &read_before_a_refusal);
    } catch (...) {
      readable_end = at + read_before_a_refusal;
      throw;
    }
    if (const std::size_t end = end_of_first_line(window_.get(), got); end > 0) {
      return {at + end, false};
    }
    if (got < size) return {at + got, true};
    // No line end within reach: converting the batch finds the line too
    // long. Else the last byte, a CR perhaps, is looked at again with the
    // byte behind it, and no read goes further than one byte past the reach.
    if (at + size - from > kFarthestLineEnd) return {at + size, true};
    at += size - 1;
    size = std::min(
        {2 * size, kLargestWindow, static_cast<std::size_t>(from + kFarthestLineEnd + 1 - at)});
  }
}

ParallelConversion::Batch* ParallelConversion::next_free_batch() {
  std::unique_lock lock(mutex_);
  Batch& batch = batch_at(handed_on_);
  batch_freed_.wait(lock, [&] { return batch.state == State::kFree || writer_stopped_; });
  if (writer_stopped_) return nullptr;
  batch = Batch{};
  return &batch;
}

void ParallelConversion::hand_on(Batch& batch) {
  {
    const std::lock_guard lock(mutex_);
    batch.state = State::kCut;
    ++handed_on_;
    if (!may_take_a_batch()) return;
  }
  batch_cut_.notify_one();
}

// --- the stripper threads ---------------------------------------------------

void ParallelConversion::convert_batches(char* bytes) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // While batches need converted buffers, a stripper takes no batch that
    // could not have one at once: rather than each stripper waiting for a
    // buffer with a batch of its own, to be woken for each batch the writer
    // writes, one stripper is woken once two can have one, and converts both.
    batch_cut_.wait(lock, [&] {
      return shutting_down_ || writer_stopped_ || may_take_a_batch() ||
             (no_more_batches_ && next_to_convert_ == handed_on_);
    });
    // Once the writer has stopped, nothing more is written.
    if (shutting_down_ || writer_stopped_ || next_to_convert_ == handed_on_) return;
    const std::uint64_t number = next_to_convert_++;
    batch_at(number).state = State::kConverting;
    lock.unlock();
    read_and_convert(number, bytes);
    lock.lock();
    batch_at(number).state = State::kConverted;
    // With one stripper the writer converts too, while it waits, and the
    // stripper is best kept going with a batch of its own.
    batches_need_buffers_ = writer_bytes_ == nullptr && batch_at(number).buffer != kNoBuffer;
    // The writer is woken only for the batch it waits for, and with the
    // lock let go of, so that it does not wake only to wait for the lock.
    if (writer_waits_ && number == next_to_write_) {
      lock.unlock();
      batch_converted_.notify_one();
      lock.lock();
    }
  }
}

void ParallelConversion::read_and_convert(std::uint64_t number, char* bytes, std::size_t reserved) {
  Batch& batch = batch_at(number);
  {
    // With `map_batches`, the batch is scanned where the system keeps
    // Infile, with no copy into decurly's memory, and its view is let go of
    // before the writer comes to it. The last batch is cut where the data
    // ends, or beyond: only what the file held is mapped.
    const std::uint64_t size = input_.size_when_opened();
    const std::size_t in_the_file =
        batch.offset < size
            ? static_cast<std::size_t>(std::min<std::uint64_t>(batch.length, size - batch.offset))
            : 0;
    MappedBatch mapped(input_, batch.offset, settings_.map_batches ? in_the_file : 0);
    if (mapped.bytes() != nullptr) {
      const std::size_t cut_length = batch.length;
      const bool cut_at_the_end = batch.ends_the_data;
      const std::exception_ptr cut_failure = batch.failure;
      if (in_the_file < batch.length) batch.ends_the_data = true;
      convert(number, mapped.bytes(), in_the_file, reserved);
      if (mapped.let_go()) return;
      // Infile lost bytes of the view or changed while it was scanned: the
      // batch is read instead, and the read says what happened (a refusal,
      // or a changed Infile); nothing scanned in the view is kept. The
      // converted buffer, if it has one, stays with it.
      batch.length = cut_length;
      batch.ends_the_data = cut_at_the_end;
      batch.failure = cut_failure;
      batch.piece_count = 0;
      batch.lines = 0;
    }
  }
  std::size_t got = 0;
  std::size_t read_before_a_refusal = 0;
  try {
    got = input_.read_at(batch.offset, bytes, batch.length, &read_before_a_refusal);
    // A file that became shorter since it was cut fails in read_at as a
    // changed Infile: only the last batch, cut at or beyond the end of the
    // data, ends here.
    if (got < batch.length) batch.ends_the_data = true;
  } catch (const Failure&) {
    // The lines whose line end the system gave before the refusal are
    // still written, then the refusal is reported.
    got = read_before_a_refusal;
    if (!batch.failure) batch.failure = std::current_exception();
  }
  convert(number, bytes, got, reserved);
}

void ParallelConversion::convert(std::uint64_t number, const char* bytes, std::size_t got,
                                 std::size_t reserved) {
  Batch& batch = batch_at(number);
  batch.made_length = kNotMade;
  try {
    // Lines that need no change are copied by the system, unless it cannot
    // copy into Outfile: then they are converted like the others, which
    // gives the same bytes and keeps them from being read a second time.
    const bool copies = output_.copies_inside_the_system();
    // The data ends at the first Ctrl-Z, which is looked for in the same
    // look as the lines that change; after a refused read, on its own first.
    const bool split_to_ctrl_z = copies && !batch.failure;
    if (split_to_ctrl_z) {
      const SplitBatch split = split_line_batch_to_ctrl_z(bytes, got, batch.ends_the_data,
                                                          batch.pieces.data(), kMostPieces);
      batch.piece_count = split.pieces;
      batch.length = split.length;
    } else {
      batch.length = length_before_ctrl_z(bytes, got);
    }
    if (batch.length < got) {
      // The data ends at the Ctrl-Z: the refused read behind it, if any,
      // was of bytes that are never converted.
      batch.ends_the_data = true;
      batch.failure = nullptr;
    }
    if (batch.failure) {
      // Only the lines wholly read before the refusal are converted.
      batch.length = end_of_whole_lines(bytes, batch.length);
      batch.ends_the_data = false;
    }
    if (copies && !split_to_ctrl_z) {
      batch.piece_count = split_line_batch(bytes, batch.length, batch.ends_the_data,
                                           batch.pieces.data(), kMostPieces);
    } else if (!copies && batch.length > 0) {
      batch.pieces[0] = {batch.length, false};
      batch.piece_count = 1;
    }
    const auto pieces = std::span(batch.pieces).first(batch.piece_count);
    // A buffer held from a view that was dropped is filled all the same, as
    // the writer writes from it where the system would copy slowly; so is
    // one for a batch that needs no change once Outfile is shifted.
    if (batch.buffer == kNoBuffer && !outfile_shifted_.load(std::memory_order_relaxed) &&
        std::all_of(pieces.begin(), pieces.end(), [](const BatchPiece& p) { return p.stays; })) {
      for (const BatchPiece& piece : pieces) batch.lines += piece.lines;
      return;
    }
    if (batch.buffer == kNoBuffer) {
      batch.buffer = reserved != kNoBuffer ? reserved : converted_buffer_for(number);
    }
    if (batch.buffer == kNoBuffer) {
      batch.piece_count = 0;
      return;
    }
    // Every piece goes into the buffer, those that stay too (as they are),
    // for the writer to write them where the system would copy them slowly
    // (see `write`).
    std::size_t at = 0;
    std::size_t made = 0;
    for (std::size_t i = 0; i < batch.piece_count; ++i) {
      const BatchPiece piece = batch.pieces[i];
      const bool last = i + 1 == batch.piece_count;
      const ConvertedBatch converted =
          piece.stays ? copy_piece(bytes + at, piece, converted_[batch.buffer], made)
                      : convert_line_batch(bytes + at, piece.length, batch.ends_the_data && last,
                                           converted_[batch.buffer], made);
      batch.converted_lengths[i] = converted.length;
      batch.lines += converted.lines;
      made += converted.length;
      if (converted.line_too_long) {
        batch.piece_count = i + 1;  // the last one, and nothing is written behind it
        if (!batch.failure) {
          batch.failure =
              std::make_exception_ptr(Failure{error::kTextTooLong, Location::kLineLength});
        }
        break;
      }
      at += piece.length;
    }
    // What follows this batch is shifted within its pages from here on,
    // unless batches before it move it back: the strippers take buffers for
    // the batches that need no change before the writer comes to this one.
    if ((made - at) % kSystemPage != 0) outfile_shifted_.store(true, std::memory_order_relaxed);
    if (form_ != nullptr) make_for_the_screen(batch, made);
  } catch (...) {
    batch.piece_count = 0;
    batch.lines = 0;
    if (!batch.failure) batch.failure = std::current_exception();
  }
}

void ParallelConversion::make_for_the_screen(Batch& batch, std::size_t count) {
  if (form_->most_bytes_for(count) > most_made_) return;  // never, by most_converted_for
  std::unique_ptr<char[]>& made = made_[batch.buffer];
  if (made == nullptr) {
    // Room for the most any batch can make (every byte a lone CR, each line
    // end a glyph of three bytes), taken once and never given back: only
    // the bytes made are touched, so the rest costs no memory. A buffer
    // made larger as batches need would be freed to the thread's heap,
    // where its pages stay.
    try {
      made = std::make_unique_for_overwrite<char[]>(most_made_);
    } catch (const std::bad_alloc&) {
      return;  // the screen makes them
    }
  }
  const std::string_view lines(converted_[batch.buffer].data(), count);
  batch.made_length = static_cast<std::size_t>(form_->make(lines, made.get()) - made.get());
}

std::size_t ParallelConversion::converted_buffer_for(std::uint64_t number) {
  // Buffers go only to the batches the writer comes to next, as many as
  // there are buffers: the batch it waits for can then always have one.
  std::unique_lock lock(mutex_);
  if (shutting_down_ || writer_stopped_) return kNoBuffer;
  if (may_have_a_buffer(number)) {
    const std::size_t buffer = free_buffers_.back();
    free_buffers_.pop_back();
    return buffer;
  }
  // The writer gives the buffers it frees to the waiting batches itself
  // (see `give_buffers`) and wakes only the stripper of a batch it gave one
  // to: with a buffer for every batch ahead of the writer, waking every
  // waiting stripper each time would wake all but one for nothing.
  Batch& batch = batch_at(number);
  batch.waits_for_a_buffer = true;
  ++waiting_for_buffers_;
  buffer_given_[number % batches_.size()].wait(
      lock, [&] { return shutting_down_ || writer_stopped_ || batch.given != kNoBuffer; });
  if (batch.waits_for_a_buffer) {
    batch.waits_for_a_buffer = false;
    --waiting_for_buffers_;
  }
  const std::size_t given = std::exchange(batch.given, kNoBuffer);
  if (shutting_down_ || writer_stopped_) {
    if (given != kNoBuffer) free_buffers_.push_back(given);
    return kNoBuffer;
  }
  return given;
}

bool ParallelConversion::strippers_are_wanted() const {
  // While batches need buffers, a stripper is woken once two batches can
  // have one; the writer has those of the other buffers to write meanwhile.
  return may_take_a_batch() &&
         (!batches_need_buffers_ || next_to_convert_ + 2 <= next_to_write_ + converted_.size());
}

void ParallelConversion::give_buffers() {
  // Batches that wait are between the one the writer comes to and the last
  // taken by a stripper; those the writer comes to first are given first.
  const std::uint64_t end = std::min(handed_on_, next_to_write_ + converted_.size());
  for (std::uint64_t number = next_to_write_;
       number < end && waiting_for_buffers_ > 0 && !free_buffers_.empty(); ++number) {
    Batch& batch = batch_at(number);
    if (!batch.waits_for_a_buffer) continue;
    batch.waits_for_a_buffer = false;
    --waiting_for_buffers_;
    batch.given = free_buffers_.back();
    free_buffers_.pop_back();
    given_.push_back(number);
  }
}

void ParallelConversion::wake_the_given() {
  // Only one stripper waits at each place in `batches_`: the batches that
  // wait are fewer than the places apart.
  for (const std::uint64_t number : given_) buffer_given_[number % batches_.size()].notify_one();
  given_.clear();
}

// --- the writer thread ------------------------------------------------------

void ParallelConversion::write_batches() {
  std::unique_lock lock(mutex_);
  const auto next_batch_or_the_end = [&] {
    return shutting_down_ || batch_at(next_to_write_).state == State::kConverted ||
           (no_more_batches_ && next_to_write_ == handed_on_);
  };
  for (;;) {
    while (!next_batch_or_the_end()) {
      if (convert_while_waiting(lock)) continue;
      if (may_take_a_batch()) {
        // The batch it waits for, or one before it, waits for a stripper.
        lock.unlock();
        batch_cut_.notify_one();
        lock.lock();
      }
      // Looked at again first: the batch may have been converted while the
      // lock was let go of.
      writer_waits_ = true;
      batch_converted_.wait(lock, next_batch_or_the_end);
      writer_waits_ = false;
    }
    if (shutting_down_ || batch_at(next_to_write_).state != State::kConverted) break;
    Batch& batch = batch_at(next_to_write_);
    lock.unlock();
    const bool go_on = write_and_go_on(batch);
    lock.lock();
    if (!go_on) break;
    if (batch.buffer != kNoBuffer) free_buffers_.push_back(batch.buffer);
    batch.state = State::kFree;
    ++next_to_write_;
    give_buffers();
    // The cutting thread usually waits for a free batch. It is woken once
    // half of them are free, and then cuts them all.
    const bool wake_the_cutter = handed_on_ - next_to_write_ <= kBatchesAhead / 2;
    const bool wake_a_stripper = strippers_are_wanted();
    if (wake_the_cutter || wake_a_stripper || !given_.empty()) {
      // Woken with the lock let go of, they do not wait for it at once.
      lock.unlock();
      wake_the_given();
      if (wake_a_stripper) batch_cut_.notify_one();
      if (wake_the_cutter) batch_freed_.notify_one();
      lock.lock();
    }
  }
  lock.unlock();
  copy_what_is_put_off();
  lock.lock();
  writer_stopped_ = true;
  batch_freed_.notify_all();
  batch_cut_.notify_all();
  for (std::condition_variable& given : buffer_given_) given.notify_all();
}

bool ParallelConversion::convert_while_waiting(std::unique_lock<std::mutex>& lock) {
  // Only a buffer the batch could have from converted_buffer_for is taken,
  // and taken first: the writer must never wait for one, since only it
  // frees them.
  if (writer_bytes_ == nullptr || next_to_convert_ == handed_on_ || free_buffers_.empty() ||
      next_to_convert_ >= next_to_write_ + converted_.size()) {
    return false;
  }
  const std::uint64_t number = next_to_convert_++;
  batch_at(number).state = State::kConverting;
  const std::size_t buffer = free_buffers_.back();
  free_buffers_.pop_back();
  lock.unlock();
  read_and_convert(number, writer_bytes_.get(), buffer);
  lock.lock();
  Batch& batch = batch_at(number);
  batch.state = State::kConverted;
  if (batch.buffer != buffer) {
    // The batch needed none.
    free_buffers_.push_back(buffer);
    give_buffers();
    if (!given_.empty()) {
      lock.unlock();
      wake_the_given();
      lock.lock();
    }
  }
  return true;
}

bool ParallelConversion::write_and_go_on(Batch& batch) {
  // A stop signal ends the conversion at this batch boundary.
  if (stop_requested() != 0) return false;
  std::exception_ptr failure = batch.failure;
  try {
    write(batch);
    if (failure || batch.ends_the_data) copy_put_off_lines(true);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    writer_failure_ = failure;
    return false;
  }
  return !batch.ends_the_data;
}

void ParallelConversion::copy_what_is_put_off() {
  // Lines put off are converted lines: written at every way out.
  if (put_off_length_ == 0) return;
  try {
    copy_put_off_lines(true);
  } catch (...) {
    if (!writer_failure_) writer_failure_ = std::current_exception();
  }
}

void ParallelConversion::write(const Batch& batch) {
  if (batch.made_length != kNotMade) {
    // Lines for the screen, which the system never copies: the batch's
    // conversion is one stretch, shown as its stripper made it.
    std::size_t count = 0;
    for (std::size_t i = 0; i < batch.piece_count; ++i) count += batch.converted_lengths[i];
    output_.write_made_lines(std::string_view(converted_[batch.buffer].data(), count),
                             std::string_view(made_[batch.buffer].get(), batch.made_length),
                             *form_);
    written_.bytes += count;
    written_.lines += batch.lines;
    return;
  }
  std::uint64_t offset = batch.offset;
  // Converted pieces next to each other in the buffer go to the stream in
  // one stretch: a few large writes for the batch, not a few for each piece.
  std::size_t converted = 0;
  std::size_t unwritten = 0;  // converted bytes in front of `converted` not handed on yet
  const auto write_converted = [&] {
    if (unwritten == 0) return;
    output_.write_lines(
        std::string_view(converted_[batch.buffer].data() + converted - unwritten, unwritten));
    unwritten = 0;
  };
  for (std::size_t i = 0; i < batch.piece_count; ++i) {
    const BatchPiece& piece = batch.pieces[i];
    // Once lines before have changed, a line's offsets in the two files
    // may differ within a page, where the system copies at less than half
    // its speed: lines that stay are then written from the batch's buffer.
    const bool lined_up = ((offset - written_.bytes) & (kSystemPage - 1)) == 0;
    if (piece.stays && (lined_up || batch.buffer == kNoBuffer)) {
      write_converted();
      // Counted first: a copy it sets off goes behind all bytes counted.
      written_.bytes += piece.length;
      put_off(offset, piece.length);
      if (batch.buffer != kNoBuffer) converted += batch.converted_lengths[i];
    } else {
      copy_put_off_lines(true);
      converted += batch.converted_lengths[i];
      unwritten += batch.converted_lengths[i];
      written_.bytes += batch.converted_lengths[i];
    }
    offset += piece.length;
  }
  write_converted();
  written_.lines += batch.lines;
  const bool shifted = ((offset - written_.bytes) & (kSystemPage - 1)) != 0;
  if (shifted != writer_finds_outfile_shifted_) {
    // Stored only when it changes, so that the writer, behind the strippers,
    // does not undo what a stripper ahead of it has found.
    writer_finds_outfile_shifted_ = shifted;
    outfile_shifted_.store(shifted, std::memory_order_relaxed);
  }
}

void ParallelConversion::put_off(std::uint64_t offset, std::size_t count) {
  if (put_off_length_ > 0 && put_off_offset_ + put_off_length_ != offset) copy_put_off_lines(true);
  if (put_off_length_ == 0) put_off_offset_ = offset;
  put_off_length_ += count;
  if (put_off_length_ >= kCopyAtOnce) copy_put_off_lines(false);
}

void ParallelConversion::copy_put_off_lines(bool all) {
  std::size_t count = put_off_length_;
  if (!all) {
    const std::uint64_t end = put_off_offset_ + put_off_length_;
    count = static_cast<std::size_t>(end - end % kCopyAlignment - put_off_offset_);
  }
  if (count == 0) return;
  const std::uint64_t offset = put_off_offset_;
  put_off_offset_ += count;
  put_off_length_ -= count;
  output_.copy_lines(offset, count);
}

}  // namespace decurly
