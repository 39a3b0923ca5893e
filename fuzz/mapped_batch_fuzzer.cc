// The threaded conversion with its batches scanned in mapped views of a
// real Infile, against the one-thread conversion of the same file: the same
// bytes in Outfile and the same failure. Now and then another program cuts
// Infile short just after a stripper has mapped a view, before a byte of it
// is read: no bus error may end the run, it must fail as for a changed
// Infile (or as the one thread fails, at a line that comes first), and
// Outfile must hold whole lines of the conversion only.
//
// Input: byte 0 picks the batch size, byte 1 the strippers (1 to 4), byte 2
// where Infile is cut (0: never; else at a share of its length), byte 3
// after which map (1 to 8); the rest is the file.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "batch_cutting.h"
#include "conversion/file_conversion.h"
#include "conversion/parallel_conversion.h"
#include "core/failure.h"
#include "files/input_stream.h"
#include "files/output_stream.h"
#include "files/screen_lines.h"
#include "platform/file_calls.h"
#include "served_file.h"

namespace decurly::testing {
namespace {

class NoScreen : public ScreenLines {
 public:
  void show_line(std::string_view) override { __builtin_trap(); }
};

/// The system, cutting Infile to `left` bytes just after the `cut_after`-th
/// view of it is mapped (0: never).
class CuttingCalls : public FileCalls {
 public:
  CuttingCalls(const std::string& path, int cut_after, std::uint64_t left)
      : path_(path), cut_after_(cut_after), left_(left) {}

  const char* map(int fd, std::uint64_t offset, std::size_t count) override {
    const char* view = FileCalls::map(fd, offset, count);
    if (view != nullptr && ++maps_ == cut_after_) {
      if (::truncate(path_.c_str(), static_cast<off_t>(left_)) != 0) __builtin_trap();
      cut = true;
    }
    return view;
  }

  std::atomic<bool> cut = false;

 private:
  const std::string& path_;
  const int cut_after_;
  const std::uint64_t left_;
  std::atomic<int> maps_ = 0;  // from several threads: the cut is made once
};

struct Outcome {
  std::string outfile;
  std::optional<Failure> failure;
};

std::string read_whole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) __builtin_trap();
  char block[65536];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, got);
  ::close(fd);
  return bytes;
}

/// Converts `in` to `out`, on one thread or on several with mapped batches.
Outcome converted(const std::string& in, const std::string& out, FileCalls& calls,
                  const std::optional<ParallelSettings>& settings) {
  Outcome outcome;
  NoScreen screen;
  try {
    InputStream input(in, InputStream::kDefaultBlockSize, calls);
    OutputStream output(out, input.opened(), screen);
    if (settings) {
      const std::unique_ptr<ParallelConversion> conversion =
          ParallelConversion::start(input, output, *settings);
      if (conversion == nullptr) __builtin_trap();
      conversion->convert();
    } else {
      convert_on_one_thread(input, output);
    }
    input.make_sure_it_is_unchanged();
    output.finish();
  } catch (const Failure& failure) {
    outcome.failure = failure;
  }
  outcome.outfile = read_whole(out);
  return outcome;
}

/// A folder of its own for Infile and Outfile, removed when the fuzzer
/// ends. Its name is plain bytes, which outlive every handler at exit.
char folder_name[] = "/tmp/decurly-mapped-fuzz-XXXXXX";

std::string scratch_file(const char* name) {
  static const bool made = [] {
    if (mkdtemp(folder_name) == nullptr) __builtin_trap();
    std::atexit([] {
      for (const char* file : {"/in.txt", "/out.txt"}) {
        char path[sizeof folder_name + 16];
        std::snprintf(path, sizeof path, "%s%s", folder_name, file);
        ::unlink(path);
      }
      ::rmdir(folder_name);
    });
    return true;
  }();
  static_cast<void>(made);
  return std::string(folder_name) + name;
}

void write_whole(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    __builtin_trap();
  }
  ::close(fd);
}

}  // namespace
}  // namespace decurly::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace decurly;
  using namespace decurly::testing;
  if (size < 4) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string in = scratch_file("/in.txt");
  const std::string out = scratch_file("/out.txt");
  write_whole(in, file);
  const Outcome expected = converted(in, out, real_file_calls(), std::nullopt);

  const ParallelSettings settings{
      .strippers = 1u + data[1] % 4, .batch_size = batch_size_for(data[0]), .map_batches = true};
  const int cut_after = data[2] == 0 ? 0 : 1 + data[3] % 8;
  const std::uint64_t left = data[2] == 0 ? 0 : (data[2] - 1u) * file.size() / 255;
  CuttingCalls calls(in, cut_after, left);
  const Outcome got = converted(in, out, calls, settings);
  if (!calls.cut) {
    if (got.outfile != expected.outfile || !same_failure(got.failure, expected.failure)) {
      __builtin_trap();
    }
    return 0;
  }
  // Cut short: whole lines of the conversion, and the failure of a changed
  // Infile unless the conversion failed before it came to the cut.
  const std::string_view made(got.outfile);
  if (!made.empty() && !made.ends_with("\r\n")) __builtin_trap();
  if (!std::string_view(expected.outfile).starts_with(made)) __builtin_trap();
  const std::optional<Failure> changed = Failure{error::kFileInUse, Location::kReadInput};
  if (!same_failure(got.failure, changed) &&
      !(same_failure(got.failure, expected.failure) && got.outfile == expected.outfile)) {
    __builtin_trap();
  }
  return 0;
}
