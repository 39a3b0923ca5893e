#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "conversion/conversion_result.h"
#include "conversion/line_batch.h"
#include "files/screen_lines.h"

namespace decurly {

class InputStream;
class OutputStream;

/// How a parallel conversion divides its work.
struct ParallelSettings {
  /// Threads that read and convert batches (at least 1).
  unsigned strippers = 1;
  /// A batch is cut at the first line end this many bytes into it, or
  /// soon after (at least 1). Tests use small ones.
  std::size_t batch_size = 128 * 1024;
  /// The strippers scan each batch in a view of Infile that the system maps
  /// (see `InputStream::map_at`), where it can, instead of reading it into a
  /// buffer. Off by default: on the machines measured, mapping a view per
  /// batch, its page faults and unmapping it while other threads run cost
  /// more processor time than a read into a buffer that stays in the cache.
  bool map_batches = false;
};

/// Converts a regular Infile to Outfile on several threads, with the same
/// bytes in Outfile, the same failures and the same stops as one thread
/// converting line by line. The calling thread cuts Infile into line
/// batches (see line_batch.h), looking only at the bytes around each cut;
/// stripper threads read and convert the batches, and one writer thread
/// hands them to the OutputStream in their order in the file. A batch that
/// needs no change is copied from file to file by the system. The writer
/// stops at a batch boundary, which is a line boundary: at the end of the
/// data (a Ctrl-Z included), when a stop signal has come, and at the first
/// failure: a line too long, a write refused, a read refused after the
/// lines before it, or Infile found changed (none of a batch read from a
/// changed file is written).
class ParallelConversion {
 public:
  /// Starts the threads. Empty when the threads or the buffers cannot be
  /// had: the caller then converts on its own thread.
  static std::unique_ptr<ParallelConversion> start(const InputStream& input, OutputStream& output,
                                                   const ParallelSettings& settings);

  /// Stops the threads, dropping batches not written yet.
  ~ParallelConversion();
  ParallelConversion(const ParallelConversion&) = delete;
  ParallelConversion& operator=(const ParallelConversion&) = delete;

  /// Converts the input, of which no line may have been read yet. Returns
  /// at the end of the data with everything written, or when a stop signal
  /// has come; throws the first failure. At most once.
  ConversionResult convert();

 private:
  enum class State : std::uint8_t { kFree, kCut, kConverting, kConverted };
  static constexpr std::size_t kNoBuffer = SIZE_MAX;
  static constexpr std::size_t kNotMade = SIZE_MAX;

  // A batch is cut into pieces: runs of lines that need no change, which
  // the writer has the system copy, and the lines between them, converted.
  // When any piece changes, the buffer holds all of them, the ones that stay
  // as they are, for the writer to write where the system would copy slowly.
  static constexpr std::size_t kMostPieces = 16;

  struct Batch {
    std::uint64_t offset = 0;    ///< where it starts in Infile
    std::size_t length = 0;      ///< as cut, then as read
    bool ends_the_data = false;  ///< nothing behind it is converted
    std::array<BatchPiece, kMostPieces> pieces{};
    /// For each piece that changes, the length of its conversion.
    std::array<std::size_t, kMostPieces> converted_lengths{};
    std::size_t piece_count = 0;
    std::uint64_t lines = 0;  ///< in its pieces, as converted
    std::size_t buffer =
        kNoBuffer;  ///< the converted buffer holding the pieces that change, in order
    /// For the screen: the bytes that show its lines, made in `made_` at
    /// the place of its buffer; kNotMade when the screen is to make them.
    std::size_t made_length = kNotMade;
    /// Its stripper waits in converted_buffer_for, until the writer gives it
    /// `given`: a converted buffer, or kNoBuffer with the conversion over.
    bool waits_for_a_buffer = false;
    std::size_t given = kNoBuffer;
    /// The failure that follows the batch: what cutting, reading or converting threw.
    std::exception_ptr failure;
    State state = State::kFree;
  };

  /// Where a batch cut at the first line end from `from` on ends.
  struct Cut {
    std::uint64_t offset;
    bool ends_the_data;  ///< the data ends first, or no line end is within reach
  };

  ParallelConversion(const InputStream& input, OutputStream& output,
                     const ParallelSettings& settings);
  void cut_batches();
  /// Cuts `batch` at `start`, moved behind it; true when it is the last.
  bool cut(Batch& batch, std::uint64_t& start);
  /// On a refused read, `readable_end` is where the bytes the system gave
  /// end, for the lines before them to be converted all the same.
  Cut cut_behind_a_line_end(std::uint64_t from, std::uint64_t& readable_end);
  /// The next free batch; nullptr once the writer has stopped.
  Batch* next_free_batch();
  void hand_on(Batch& batch);
  /// Waits until the writer is done with every batch handed on, then stops the threads.
  void drain();
  /// What each stripper thread does, reading into `bytes`.
  void convert_batches(char* bytes);
  /// Converts batch `number` from a view of Infile, or else from a read
  /// into `bytes`. A batch that needs a converted buffer gets `reserved`,
  /// or else one from converted_buffer_for.
  void read_and_convert(std::uint64_t number, char* bytes, std::size_t reserved = kNoBuffer);
  /// Converts the `got` bytes of batch `number` found at `bytes`, with
  /// `reserved` as for read_and_convert.
  void convert(std::uint64_t number, const char* bytes, std::size_t got, std::size_t reserved);
  /// Makes what shows the `count` converted bytes of `batch` on the screen,
  /// with `form_`, so that the writer only sends them.
  void make_for_the_screen(Batch& batch, std::size_t count);
  /// A free converted buffer for batch `number`; kNoBuffer once the writer
  /// has stopped or the threads are stopping.
  std::size_t converted_buffer_for(std::uint64_t number);
  /// True when a stripper may take the next batch cut: while batches need
  /// converted buffers, only one that can have a buffer at once.
  bool may_take_a_batch() const {
    return next_to_convert_ < handed_on_ &&
           (!batches_need_buffers_ || next_to_convert_ < next_to_write_ + converted_.size());
  }
  /// Under `mutex_`, on the writer's thread: true when a stripper is to be
  /// woken for the batches it may take now (see `batches_need_buffers_`).
  bool strippers_are_wanted() const;
  /// True when batch `number` may take a converted buffer now.
  bool may_have_a_buffer(std::uint64_t number) const {
    return !free_buffers_.empty() && number < next_to_write_ + converted_.size();
  }
  /// Under `mutex_`, on the writer's thread: gives the free converted
  /// buffers to the batches that wait for one and may have it, the first
  /// first, and notes them in `given_`.
  void give_buffers();
  /// Wakes the strippers of the batches in `given_`, with `mutex_` let go of.
  void wake_the_given();
  void write_batches();
  /// Converts the next batch cut, holding `lock` only around taking it,
  /// when there is one and a buffer it may have; false when there is none.
  bool convert_while_waiting(std::unique_lock<std::mutex>& lock);
  /// Writes the next batch, unless a stop signal has come; false when the
  /// conversion ends there, with the failure in `writer_failure_`, if any.
  /// Its converted buffer is the caller's to free.
  bool write_and_go_on(Batch& batch);
  /// Copies the lines put off at the end, keeping the first failure.
  void copy_what_is_put_off();
  void write(const Batch& batch);
  /// Puts off the `count` unchanged bytes of Infile from `offset`, to be
  /// copied together with those next to them.
  void put_off(std::uint64_t offset, std::size_t count);
  /// Copies the unchanged lines put off so far, all of them or as far as
  /// the last multiple of kCopyAlignment in Infile.
  void copy_put_off_lines(bool all);
  void stop_threads();
  Batch& batch_at(std::uint64_t number) { return batches_[number % batches_.size()]; }

  const InputStream& input_;
  OutputStream& output_;
  const ParallelSettings settings_;
  std::size_t batch_capacity_;
  std::vector<Batch> batches_;
  /// The conversions of batches that change, made and written from here.
  std::vector<std::vector<char>> converted_;
  std::vector<std::size_t> free_buffers_;
  /// When Outfile is "SCRN:": the form its lines show in, and for each
  /// converted buffer what shows its lines, in room for `most_made_` bytes.
  std::unique_ptr<ScreenForm> form_;
  std::vector<std::unique_ptr<char[]>> made_;
  std::size_t most_made_ = 0;
  /// One for each stripper thread: the batch it converts, as read.
  std::vector<std::unique_ptr<char[]>> stripper_bytes_;
  std::unique_ptr<char[]> window_;  ///< what the cutting thread reads around a cut
  /// What the writer reads a batch into when it converts one (see
  /// `convert_while_waiting`); empty when it does not.
  std::unique_ptr<char[]> writer_bytes_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable batch_cut_;  ///< for the strippers
  /// For the stripper of each batch (at its place in `batches_`) that
  /// waits for a converted buffer: only the one given a buffer is woken.
  std::vector<std::condition_variable> buffer_given_;
  std::condition_variable batch_converted_;  ///< for the writer
  std::condition_variable batch_freed_;      ///< for the cutting thread
  std::uint64_t handed_on_ = 0;              ///< batches cut so far
  std::uint64_t next_to_convert_ = 0;
  std::uint64_t next_to_write_ = 0;
  bool no_more_batches_ = false;
  /// The writer waits for batch `next_to_write_` to be converted.
  bool writer_waits_ = false;
  /// The last batch converted needed a converted buffer: then the strippers
  /// take only batches that can have one, and are woken for two at a time.
  bool batches_need_buffers_ = false;
  /// Batches whose strippers wait for a converted buffer.
  std::size_t waiting_for_buffers_ = 0;
  /// The batches give_buffers gave a buffer to (writer thread only).
  std::vector<std::uint64_t> given_;
  bool shutting_down_ = false;
  std::atomic<bool> writer_stopped_{false};
  /// True once the lines that stay as they are lie at other places within
  /// their pages in Outfile than in Infile, where the system copies them at
  /// half its speed: a batch that needs no change then takes a converted
  /// buffer too, for the writer to write it. A stripper sets it when its
  /// batch's conversion moves what follows within a page; the writer sets
  /// it to what it finds whenever that changes. Only a guess for the
  /// batches ahead: any value gives the same bytes.
  std::atomic<bool> outfile_shifted_{false};
  bool writer_finds_outfile_shifted_ = false;  ///< writer thread only
  std::exception_ptr writer_failure_;
  // Batches that need no change, one after the other, are copied together
  // (writer thread only).
  std::uint64_t put_off_offset_ = 0;
  std::size_t put_off_length_ = 0;
  ConversionResult written_;  ///< what the writer has written (writer thread only)
};

}  // namespace decurly
