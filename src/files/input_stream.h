#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "files/file_marks.h"
#include "platform/file_calls.h"

namespace decurly {

/// The bytes of a line are at most this many; a longer line fails with error 15.
constexpr std::size_t kTextLimit = 32750;

/// `InputStream::read_whole_lines` hands out at most this many bytes at a
/// time: enough for a line at the limit with its CR LF.
constexpr std::size_t kLongestStretch = kTextLimit + 2;

/// File 1: Infile read line by line. A line ends at CR or CR LF; a lone LF
/// belongs to the line; a Ctrl-Z ends the input and nothing after it is read.
/// Every failure goes through `fail` (error number by reason, Location kOpenInput,
/// kReadInput or kLineLength); nothing is returned for the caller to check.
class InputStream {
 public:
  static constexpr std::size_t kDefaultBlockSize = 64 * 1024;

  /// Open for reading: `name` as typed, trimmed of blanks; a device name
  /// (see `device_named_by`) opens that device, and "-" is standard input,
  /// read from where it stands as a stream (a pipe, a terminal or a file) and
  /// left open.
  /// `block_size` is the size of each read (at least 1); tests use 1, 2 and
  /// 128. The reader holds up to a block and a whole line, so that every line
  /// can be in hand at once. The first block is read here, so that a file that
  /// cannot be read fails before Outfile is touched. `calls` is the system, or
  /// a stand-in.
  explicit InputStream(const std::string& name, std::size_t block_size = kDefaultBlockSize,
                       FileCalls& calls = real_file_calls());
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  /// The end-of-file test: true when no further line can be read. Consumes nothing.
  bool at_end();

  /// Replaces `line` with the next line, without its line end. Reuses
  /// `line`'s storage, so the steady state allocates nothing.
  void read_a_line(std::string& line);

  /// The lines in hand that end in CR LF, as many as fit in kLongestStretch,
  /// in one stretch with their line ends ("ab\r\ncd\r\n"); reads more when
  /// not one whole line is in hand. Empty when the next line is one for
  /// `read_a_line`: it ends in a lone CR, at a Ctrl-Z or at the end of the
  /// data, or it is longer than kTextLimit. The stretch lies in the reader's
  /// own memory and stays there until the next call on the stream.
  std::string_view read_whole_lines();

  /// Whole lines in hand, whatever their line ends, for a converter that
  /// makes the line ends itself.
  struct Lines {
    std::string_view bytes;      ///< in the reader's own memory, until the next call on the stream
    bool ends_the_data = false;  ///< bytes behind the last line end are the last line
  };

  /// The next lines in hand, reading more when not one whole line is: as
  /// many as there are in the next `most` bytes, or else the first line
  /// alone. With the default, converted with CR LF line ends they never
  /// take more than kLongestStretch. A line that goes on past kTextLimit is
  /// handed out unfinished, for the converter to find it too long. At the
  /// end of the data (or at a Ctrl-Z) the rest is the last line. Empty only
  /// where `at_end` is true.
  Lines read_lines(std::size_t most = kLinesAtATime);

  /// From now on, for a file whose reads never wait, `read_lines` leaves
  /// the Ctrl-Z that ends the data to the caller, who looks at every byte it
  /// hands out anyway: the caller must look for one in all of them before
  /// the next call, and call `end_data_at` on finding it. The bytes behind
  /// the last line end handed out are still looked at here before any read
  /// for more, so nothing is read past a Ctrl-Z. False, and nothing changes,
  /// for any other input.
  bool leave_ctrl_z_to_caller();

  /// The data ends for good at `ctrl_z`, a byte of the lines `read_lines`
  /// last handed out: nothing from there on is handed out or read.
  void end_data_at(const char* ctrl_z);

  /// `read_lines` hands out at most this many bytes of several lines
  /// unless it is asked for more.
  static constexpr std::size_t kLinesAtATime = kLongestStretch / 2 - 1;

  /// For readers that find the line ends themselves, on any thread: puts
  /// up to `count` bytes of the file from `offset` at `into` and returns how
  /// many there were; fewer only at the end of the file. Ctrl-Z is not
  /// looked for. A refusal fails at kReadInput; the bytes the system gave
  /// before it are at `into`, and `read_before_a_refusal`, when given, says
  /// how many. A file that has changed since it was opened fails as
  /// `fail_if_changed` does, with none of the bytes counted as read.
  std::size_t read_at(std::uint64_t offset, char* into, std::size_t count,
                      std::size_t* read_before_a_refusal = nullptr) const;

  /// The same for bytes that are only looked at, to find where a line
  /// ends, and never converted, so long as every byte converted is read
  /// again with `read_at` or seen with `map_at` after them: that read finds
  /// a file that has changed. Here only a read that finds more or fewer
  /// bytes than the file held when it was opened fails as changed.
  std::size_t read_to_look_at(std::uint64_t offset, char* into, std::size_t count,
                              std::size_t* read_before_a_refusal = nullptr) const;

  /// The same bytes as `read_at` gives in full, seen where the system keeps
  /// them instead of copied, for scanning on any thread: `count` (at least
  /// 1) bytes of a regular file from `offset`, which it held when opened.
  /// nullptr when the file is no regular file or the system will not map
  /// it: then `read_at` is the way. Each view is let go of with `let_go`.
  const char* map_at(std::uint64_t offset, std::size_t count) const;

  /// Lets go of a view from `map_at`. True when its bytes were the file's
  /// as it was opened: none was missing when it was read, and the file is
  /// unchanged since it was opened. Else what was scanned in it must be
  /// dropped; `read_at` says what happened to the file.
  bool let_go(const char* view, std::size_t count) const;

  /// The open file and what it was like when it was opened, for the
  /// same-file guard and for copies made inside the system.
  const OpenedFile& opened() const { return opened_; }

  /// The size of the file when it was opened; 0 for anything but a regular
  /// file, and for standard input, which is read as a stream from where it
  /// stands: the shell may have read part of it already, and the threaded
  /// conversion reads a file from its start.
  std::uint64_t size_when_opened() const { return standard_input_ ? 0 : opened_.facts.size; }

  /// Fails as `fail_if_changed` does when the file has changed since it was
  /// opened: for the end of the run, before " Done ".
  void make_sure_it_is_unchanged() const;

 private:
  /// `read_at`, with the look at the file's size and time after the read or without it.
  std::size_t read_checked_at(std::uint64_t offset, char* into, std::size_t count,
                              std::size_t* read_before_a_refusal, bool look_at_the_file) const;
  /// Closes the file unless it is standard input.
  void close_the_file();
  /// Closes the file, then fails: a constructor that throws gets no destructor.
  [[noreturn]] void give_up(int error_number, Location location);
  /// Moves the bytes not yet consumed to the front and reads the next block behind them.
  void refill();
  /// Waits until standard input has bytes or has ended. A pipe or a terminal
  /// can keep decurly waiting there for good: a stop signal (SIGTERM, SIGHUP)
  /// or a Ctrl+C then ends the run at once by its signal, and the lines
  /// converted so far are written out as the files close, as at a line
  /// boundary of a file.
  void wait_for_more_input() const;
  /// The first lone CR of the bytes in hand from `from` to `to`, or kNoLoneCr.
  std::size_t first_lone_cr_of(std::size_t from, std::size_t to) const;
  /// True when a byte is ready at `position_`, reading the next block if the
  /// one in hand is used up; false at the end of the data or at a Ctrl-Z.
  bool byte_in_hand();

  static constexpr std::size_t kNoLoneCr = SIZE_MAX;

  FileCalls& calls_;
  int fd_ = -1;
  bool owns_fd_ = false;         ///< opened here; false for standard input
  bool standard_input_ = false;  ///< Infile "-"
  bool waits_for_more_ = false;  ///< standard input that is no regular file: a pipe, a terminal
  bool keyboard_ = false;
  OpenedFile opened_;
  std::size_t block_size_;
  std::unique_ptr<char[]> block_;  ///< room for a block behind the rest of a line
  std::size_t fresh_at_ = 0;       ///< where each read puts its bytes: at the start of a page
  std::size_t position_ = 0;       ///< the next byte to consume
  std::size_t end_ = 0;            ///< one past the last readable byte
  /// The first CR in hand that is not followed by an LF, when it is at or
  /// behind `position_`: there is none between them. Once read through, it
  /// leaves the bytes behind it to be looked at again.
  std::size_t lone_cr_ = kNoLoneCr;
  /// `read_whole_lines` has been called: from then on every read looks for
  /// the first lone CR too, which `read_lines` and `read_a_line` do not need.
  bool lone_crs_followed_ = false;
  bool end_of_data_ = false;          ///< a read found no more bytes
  bool ctrl_z_in_hand_ = false;       ///< a Ctrl-Z sits at `end_`; nothing more is read
  bool caller_finds_ctrl_z_ = false;  ///< see `leave_ctrl_z_to_caller`
};

}  // namespace decurly
