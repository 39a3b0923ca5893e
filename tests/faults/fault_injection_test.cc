// The real decurly binary with its system calls failing under it: a full
// medium, a file-size limit, a failed read, write or close at every call of
// the run, an output directory that vanishes while the question waits, too
// few file descriptors, too little memory, closed standard streams. Each
// failing run must name its failure exactly, exit with status 1, leave
// Infile as it was, and leave in Outfile a correct prefix of the full
// conversion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "real_runs.h"
#include "support/scoped_directory.h"

namespace decurly::testing {
namespace {

constexpr int kOpenInput = 110;
constexpr int kReadInput = 120;
constexpr int kOpenOutput = 220;
constexpr int kWriteOutput = 230;
constexpr int kFinishOutput = 240;

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    document_ = numbered_document(12000);
    ASSERT_GT(document_.input.size(), 5 * kBlockSize);
    write_file(in(), document_.input);
  }

  std::string in() const { return dir_.file("in.txt"); }
  std::string out() const { return dir_.file("out.txt"); }
  std::string written() const { return file_is_there(out()) ? read_file(out()) : ""; }

  ScopedDirectory dir_;
  NumberedDocument document_;
};

// A medium that fills up, and a file-size limit (SIGXFSZ is ignored, so the
// write fails with EFBIG instead of the signal ending the run): 61, with
// every whole line the system took kept and a line it cut cut off.
TEST_F(FaultInjection, AFullMediumOrAFileSizeLimitFailsWithError61) {
  const std::string prlimit = find_program("prlimit");
  ASSERT_NE(prlimit, "") << "prlimit (util-linux) is part of every Debian system";
  // Large ones are converted on several threads; the lines of one that need
  // no change are copied by the system, which the limit stops as it stops a
  // write.
  enum Size { kUsual, kShort, kLarge, kLargeUnchanged };
  const char* const size_names[] = {"usual", "short", "large", "large, unchanged"};
  const std::string short_input = document_.input.substr(0, document_.input_line_ends[20]);
  const std::string short_converted = document_.converted_within(short_input.size());
  const NumberedDocument large = numbered_document(40000);
  const NumberedDocument large_unchanged = numbered_document(40000, DocumentKind::kUnchanged);
  ASSERT_GT(large.input.size(), 2 * kLargeInfile);
  ASSERT_NE(large.converted.size() % 4096, 0u)
      << "the bytes behind the last whole page are written at the finish";
  ASSERT_NE(large_unchanged.converted.size() % 4096, 0u)
      << "the bytes behind the last whole page copied are written at the finish";
  struct Case {
    std::string outfile;
    long size_limit;  ///< -1: none
    Size size;
    int location;
  };
  const Case cases[] = {
      {"/dev/full", -1, kUsual, kWriteOutput},
      {"/dev/full", -1, kShort, kFinishOutput},
      {"out.txt", 0, kUsual, kWriteOutput},
      {"out.txt", static_cast<long>(kBlockSize), kUsual, kWriteOutput},
      {"out.txt", 300000, kUsual, kWriteOutput},
      {"out.txt", 100, kShort, kFinishOutput},
      {"/dev/full", -1, kLarge, kWriteOutput},
      {"/dev/full", -1, kLargeUnchanged, kWriteOutput},
      {"out.txt", 0, kLarge, kWriteOutput},
      {"out.txt", 1000001, kLarge, kWriteOutput},
      {"out.txt", static_cast<long>(large.converted.size()) - 1, kLarge, kFinishOutput},
      {"out.txt", 0, kLargeUnchanged, kWriteOutput},
      {"out.txt", static_cast<long>(kLargeInfile) + 1, kLargeUnchanged, kWriteOutput},
      {"out.txt", static_cast<long>(large_unchanged.converted.size()) - 1, kLargeUnchanged,
       kFinishOutput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outfile + " limit " + std::to_string(c.size_limit) + ", " + size_names[c.size] +
                 " document");
#ifdef DECURLY_SANITIZED_THREADS
    if (c.size_limit == 0) {
      std::cout << "[ SKIPPED  ] " << c.outfile << " limit 0, " << size_names[c.size]
                << " document: ThreadSanitizer's runtime writes a file of its own before main, "
                   "while SIGXFSZ still ends the process, and a limit of 0 refuses that write\n";
      continue;
    }
#endif
    const std::string* input = &document_.input;
    const std::string* full = &document_.converted;
    if (c.size == kShort) {
      input = &short_input;
      full = &short_converted;
    } else if (c.size == kLarge) {
      input = &large.input;
      full = &large.converted;
    } else if (c.size == kLargeUnchanged) {
      input = &large_unchanged.input;
      full = &large_unchanged.converted;
    }
    write_file(in(), *input);
    unlink(out().c_str());
    std::vector<std::string> wrapper;
    if (c.size_limit >= 0) wrapper = {prlimit, "--fsize=" + std::to_string(c.size_limit)};
    const ProgramResult result =
        run_program(wrapped_run(dir_.path(), wrapper, {"in.txt", c.outfile, "/B"}));

    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(failure_report(result.standard_error), report_line(61, c.location));
    EXPECT_EQ(result.standard_error.find(dialogue::kDone), std::string::npos);
    EXPECT_TRUE(same_bytes(read_file(in()), *input));
    if (c.size_limit >= 0) {
      EXPECT_TRUE(
          same_bytes(written(), whole_lines_of(*full, static_cast<std::size_t>(c.size_limit))));
    }
  }
}

// One run of decurly under strace, the `when`-th call of `syscall` failing
// with `errno_name`; which call that was, and on which file, read back from
// strace's log. Descriptors are followed through openat and close, because
// the loader (and a sanitizer's runtime) read files on the same numbers
// before decurly opens its own.
struct InjectedRun {
  ProgramResult result;
  bool injected = false;
  int injected_fd = -1;
  std::string injected_path;  ///< the file the descriptor was open on, "" for none
  bool outfile_opened = false;
};

// The first argument of a traced call ("3" in "read(3, ...) = 5") and its result.
bool parse_call(const std::string& line, const std::string& name, std::string& first_argument,
                std::string& result) {
  const std::size_t call = line.find(" " + name + "(");
  if (call == std::string::npos) return false;
  const std::size_t begin = call + name.size() + 2;
  const std::size_t end = line.find_first_of(",)", begin);
  const std::size_t equals = line.rfind(" = ");
  if (end == std::string::npos || equals == std::string::npos) return false;
  first_argument = line.substr(begin, end - begin);
  result = line.substr(equals + 3);
  return true;
}

/// "decurly in.txt out.txt /B" in `directory` under strace with `options`
/// (-f, -qq and the log file come first), the `when`-th call of `syscall`
/// given `fault` ("error=EIO", or "retval=0" for a call that does nothing
/// and says so); its result and strace's log.
struct StracedRun {
  ProgramResult result;
  std::string trace;
};

StracedRun run_under_strace(const std::string& strace, const std::string& directory,
                            const std::vector<std::string>& options, const std::string& syscall,
                            const std::string& fault, int when) {
  const std::string log = directory + "/strace.log";
  std::vector<std::string> wrapper = {strace, "-f", "-qq", "-o", log};
  wrapper.insert(wrapper.end(), options.begin(), options.end());
  wrapper.insert(wrapper.end(),
                 {"-e", "inject=" + syscall + ":" + fault + ":when=" + std::to_string(when)});
  ProgramRun run = wrapped_run(directory, wrapper, {"in.txt", "out.txt", "/B"});
  // The leak checker of a sanitizer build cannot work under ptrace.
  run.environment = {"LC_ALL=C", "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
  StracedRun straced;
  straced.result = run_program(run);
  straced.trace = read_file(log);
  unlink(log.c_str());
  return straced;
}

InjectedRun run_with_injection(const std::string& strace, const std::string& directory,
                               const std::string& syscall, const std::string& errno_name,
                               int when) {
  StracedRun straced = run_under_strace(strace, directory, {"-e", "trace=openat,close," + syscall},
                                        syscall, "error=" + errno_name, when);
  InjectedRun injected;
  injected.result = std::move(straced.result);
  const std::string& trace = straced.trace;

  std::map<int, std::string> open_files;
  std::size_t start = 0;
  while (start < trace.size()) {
    std::size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(start, end - start);
    start = end + 1;
    std::string argument, result;
    if (line.find("(INJECTED)") != std::string::npos &&
        parse_call(line, syscall, argument, result)) {
      injected.injected = true;
      injected.injected_fd = std::stoi(argument);
      injected.injected_path = open_files[injected.injected_fd];
    }
    if (parse_call(line, "openat", argument, result)) {
      const std::size_t quote = line.find('"');
      const std::string path = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
      if (result[0] != '-') open_files[std::stoi(result)] = path;
      if (path == "out.txt") injected.outfile_opened = true;
    } else if (parse_call(line, "close", argument, result)) {
      open_files.erase(std::stoi(argument));
    }
  }
  return injected;
}

// The K-th read fails with EIO, for every K over the whole run. Reads of the
// dynamic loader fail the start-up and are skipped; a failed read of Infile
// is error 72 at 120, with every line whose line end came before the failed
// block written out. The first block is read before Outfile is touched.
TEST_F(FaultInjection, AFailedReadAtAnyCallIsError72WithTheLinesBeforeIt) {
  const std::string strace = find_program("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  int infile_reads = 0;
  for (int k = 1; k <= 100; ++k) {
    SCOPED_TRACE("read " + std::to_string(k));
    unlink(out().c_str());
    const InjectedRun run = run_with_injection(strace, dir_.path(), "read", "EIO", k);
    EXPECT_TRUE(same_bytes(read_file(in()), document_.input));
    if (!run.injected) {
      // Past the last read: the run is whole.
      EXPECT_EQ(run.result.exit_status, 0);
      EXPECT_TRUE(same_bytes(written(), document_.converted));
      break;
    }
    if (run.injected_path != "in.txt") continue;  // the loader's own (or a sanitizer's)
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_EQ(failure_report(run.result.standard_error), report_line(72, kReadInput));
    if (infile_reads == 0) {
      EXPECT_FALSE(file_is_there(out()));
    } else {
      EXPECT_TRUE(same_bytes(written(), document_.converted_within(infile_reads * kBlockSize)));
    }
    ++infile_reads;
  }
  // One read for each block and one that finds the end.
  EXPECT_EQ(infile_reads, static_cast<int>(document_.input.size() / kBlockSize + 2));
}

// The K-th write fails, for every K: a write to the console is shrugged off
// (the dialogue cannot fail the run), a write to Outfile is the failure of
// its errno, with exactly the blocks written before it in the file.
TEST_F(FaultInjection, AFailedWriteAtAnyCallIsReportedWithTheBlocksBeforeIt) {
  const std::string strace = find_program("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  const std::size_t blocks = (document_.converted.size() + kBlockSize - 1) / kBlockSize;
  struct Case {
    std::string errno_name;
    int error_number;
  };
  for (const Case& c : {Case{"ENOSPC", 61}, Case{"EIO", 72}}) {
    int outfile_writes = 0;
    int console_writes = 0;
    for (int k = 1; k <= 200; ++k) {
      SCOPED_TRACE(c.errno_name + " at write " + std::to_string(k));
      unlink(out().c_str());
      const InjectedRun run = run_with_injection(strace, dir_.path(), "write", c.errno_name, k);
      EXPECT_TRUE(same_bytes(read_file(in()), document_.input));
      if (!run.injected) {
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_TRUE(same_bytes(written(), document_.converted));
        break;
      }
      if (run.injected_fd == 2) {
        ++console_writes;
        EXPECT_EQ(run.result.exit_status, 0) << run.result.standard_error;
        EXPECT_TRUE(same_bytes(written(), document_.converted));
        continue;
      }
      if (run.injected_path != "out.txt") continue;  // a sanitizer runtime's own, on a pipe
      ++outfile_writes;
      EXPECT_EQ(run.result.exit_status, 1);
      const int location =
          static_cast<std::size_t>(outfile_writes) == blocks ? kFinishOutput : kWriteOutput;
      EXPECT_EQ(failure_report(run.result.standard_error), report_line(c.error_number, location));
      EXPECT_TRUE(same_bytes(
          written(), whole_lines_of(document_.converted, (outfile_writes - 1) * kBlockSize)));
    }
    EXPECT_EQ(outfile_writes, static_cast<int>(blocks)) << c.errno_name;
    EXPECT_GT(console_writes, 0) << c.errno_name;
  }
}

// The K-th close fails with EIO, for every K: Outfile's close is the last
// word on whether its data arrived (a network or full file system may only
// say so then), so it is reported; Infile's is of no consequence.
TEST_F(FaultInjection, AFailedCloseOfOutfileIsReported) {
  const std::string strace = find_program("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  bool outfile_close_failed = false;
  for (int k = 1; k <= 50; ++k) {
    SCOPED_TRACE("close " + std::to_string(k));
    unlink(out().c_str());
    const InjectedRun run = run_with_injection(strace, dir_.path(), "close", "EIO", k);
    EXPECT_TRUE(same_bytes(read_file(in()), document_.input));
    if (!run.injected) break;
    if (!run.outfile_opened) continue;  // the loader's close failed: it never ran
    EXPECT_TRUE(same_bytes(written(), document_.converted));
    if (run.injected_path == "out.txt") {
      outfile_close_failed = true;
      EXPECT_EQ(run.result.exit_status, 1);
      EXPECT_EQ(failure_report(run.result.standard_error), report_line(72, kFinishOutput));
    } else {
      EXPECT_EQ(run.result.exit_status, 0);
      EXPECT_EQ(failure_report(run.result.standard_error), "");
    }
  }
  EXPECT_TRUE(outfile_close_failed);
}

// Started with standard output and error closed, decurly must not let
// Infile or Outfile take their descriptors: the dialogue would land in
// Outfile.
TEST_F(FaultInjection, ClosedStandardStreamsDoNotBecomeTheFiles) {
  const std::string shell = find_program("sh");
  ASSERT_NE(shell, "");
  for (const std::string closing : {">&- 2>&-", "<&- >&- 2>&-", "2>&-"}) {
    SCOPED_TRACE(closing);
    unlink(out().c_str());
    const ProgramResult result = run_program(wrapped_run(
        dir_.path(), {shell, "-c", "exec \"$0\" \"$@\" " + closing}, {"in.txt", "out.txt", "/B"}));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(same_bytes(written(), document_.converted));
    EXPECT_TRUE(same_bytes(read_file(in()), document_.input));
  }
}

// "CONS:" and "SCRN:" fail as a file would: started with the descriptor
// they write to closed (the report, where it can be shown: 51 at 220), or
// into a pipe whose reader has gone, which ends the run at once, by SIGPIPE
// for standard output where that is the signal's disposition, else with
// status 1. Never status 0 for lines that went nowhere.
TEST_F(FaultInjection, TheConsoleAsOutfileFailsLikeAFile) {
  const std::string shell = find_program("sh");
  ASSERT_NE(shell, "");
  const NumberedDocument large = numbered_document(60000);
  write_file(in(), large.input);
  struct Case {
    const char* outfile;
    std::string command;  ///< for sh -c, decurly being "$0" "$@"
    std::string report;   ///< "" where standard error is not there to show it
  };
  const Case cases[] = {
      {"CONS:", "exec \"$0\" \"$@\" >&-", report_line(51, kOpenOutput)},
      {"SCRN:", "exec \"$0\" \"$@\" 2>&-", ""},
      {"CONS:", "(\"$0\" \"$@\" 2>/dev/null; echo \" status $?\" >&2) | true", ""},
      {"SCRN:", "(\"$0\" \"$@\" 2>&1; echo \" status $?\" >&2) | true", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.outfile) + " " + c.command);
    ProgramRun run =
        wrapped_run(dir_.path(), {shell, "-c", c.command}, {"in.txt", c.outfile, "/B"});
    run.timeout_seconds = 20;
    const ProgramResult result = run_program(run);
    EXPECT_TRUE(same_bytes(read_file(in()), large.input));
    EXPECT_EQ(result.signal, 0);
    if (c.command.find("| true") == std::string::npos) {
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(failure_report(result.standard_error), c.report);
      continue;
    }
    // The pipe's reader has gone: status 1, or 141 (128 + SIGPIPE) from sh.
    const std::string status =
        result.standard_error.substr(result.standard_error.rfind(" status "));
    if (std::string(c.outfile) == "CONS:") {
      EXPECT_TRUE(status == " status 141\n" || status == " status 1\n") << status;
    } else {
      EXPECT_EQ(status, " status 1\n");
    }
  }
}

// The question waits; meanwhile the world changes under Outfile; then "y".
TEST_F(FaultInjection, WhatHappensToOutfileWhileTheQuestionWaitsIsHonoured) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    void (*change)(const std::string& folder);
    std::string report;  ///< "" for a run that converts
  };
  const Case cases[] = {
      {"folder removed", [](const std::string& f) { fs::remove_all(f); },
       report_line(76, kOpenOutput)},
      {"folder made a file",
       [](const std::string& f) {
         fs::remove_all(f);
         write_file(f, "");
       },
       report_line(76, kOpenOutput)},
      {"Outfile made a folder",
       [](const std::string& f) {
         fs::remove(f + "/out.txt");
         fs::create_directory(f + "/out.txt");
       },
       report_line(75, kOpenOutput)},
      {"Outfile removed", [](const std::string& f) { fs::remove(f + "/out.txt"); }, ""},
  };
  const std::string question =
      dialogue::overwrite_question("SUB/OUT.TXT") + std::string(kQuestionMark);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir_.file("sub");
    fs::remove_all(folder);
    fs::create_directory(folder);
    write_file(folder + "/out.txt", "old");
    bool changed = false;
    ProgramRun run = decurly_run(dir_.path(), {"in.txt", "sub/out.txt"});
    run.standard_input = "y\n";
    run.hold_input_until = [&](const std::string& shown) {
      if (shown.find(question) == std::string::npos) return false;
      c.change(folder);
      changed = true;
      return true;
    };
    const ProgramResult result = run_program(run);
    ASSERT_TRUE(changed) << result.standard_error;
    EXPECT_TRUE(same_bytes(read_file(in()), document_.input));
    if (c.report.empty()) {
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_TRUE(same_bytes(read_file(folder + "/out.txt"), document_.converted));
    } else {
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(failure_report(result.standard_error), c.report);
      EXPECT_FALSE(fs::is_regular_file(folder + "/out.txt"));
    }
  }
}

// With few file descriptors Infile still opens and Outfile does not: 67
// before anything is written. Where the limit falls depends on what the test
// runner leaves open, so limits are tried from the lowest up: the loader
// fails first, then Infile, then Outfile, then the run converts.
TEST_F(FaultInjection, TooManyOpenFilesIsError67BeforeOutfileIsTouched) {
#ifdef DECURLY_SANITIZED
  GTEST_SKIP() << "a sanitizer's own checks need free descriptors (they open pipes)";
#endif
  const std::string prlimit = find_program("prlimit");
  ASSERT_NE(prlimit, "") << "prlimit (util-linux) is part of every Debian system";
  enum Stage { kLoaderFailed, kInfileRefused, kOutfileRefused, kConverted };
  Stage reached = kLoaderFailed;
  bool outfile_refused = false;
  for (int limit = 3; limit <= 32 && reached != kConverted; ++limit) {
    SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
    unlink(out().c_str());
    const ProgramResult result = run_program(wrapped_run(
        dir_.path(), {prlimit, "--nofile=" + std::to_string(limit)}, {"in.txt", "out.txt", "/B"}));
    EXPECT_TRUE(same_bytes(read_file(in()), document_.input));
    const std::string report = failure_report(result.standard_error);
    Stage stage;
    if (result.exit_status == 0) {
      stage = kConverted;
      EXPECT_TRUE(same_bytes(written(), document_.converted));
    } else if (report == report_line(67, kOpenOutput)) {
      stage = kOutfileRefused;
      outfile_refused = true;
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_FALSE(file_is_there(out()));
    } else if (report == report_line(67, kOpenInput)) {
      stage = kInfileRefused;
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_FALSE(file_is_there(out()));
    } else {
      stage = kLoaderFailed;
      EXPECT_EQ(result.exit_status, 127) << result.standard_error;
      EXPECT_FALSE(file_is_there(out()));
    }
    EXPECT_GE(stage, reached) << "a higher limit failed earlier";
    reached = stage;
  }
  EXPECT_TRUE(outfile_refused);
  EXPECT_EQ(reached, kConverted);
}

// Memory runs out at one point of the run after another, as an address-space
// limit is raised step by step: below some size the loader cannot start
// decurly, then each run ends with error 7 and keeps what it converted,
// then the run converts. No run ends in a crash.
TEST_F(FaultInjection, RunningOutOfMemoryAnywhereIsError7AndNeverACrash) {
#if defined(DECURLY_SANITIZED) || defined(DECURLY_SANITIZED_THREADS)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit "
                  "(ThreadSanitizer's runtime fails its own check under any such limit)";
#endif
  const std::string prlimit = find_program("prlimit");
  ASSERT_NE(prlimit, "") << "prlimit (util-linux) is part of every Debian system";
  auto is_out_of_memory = [](const std::string& report) {
    const std::string at = "Error 7 at pgm-ctr: ";
    return report == "Error 7" + kConsoleLineEnd ||
           (report.compare(0, at.size(), at) == 0 &&
            report.size() > at.size() + kConsoleLineEnd.size());
  };
  int out_of_memory_runs = 0;
  bool converted = false;
  for (long limit = 1 << 20; limit <= 256 << 20 && !converted; limit += 8 << 10) {
    SCOPED_TRACE("RLIMIT_AS " + std::to_string(limit));
    unlink(out().c_str());
    const ProgramResult result = run_program(wrapped_run(
        dir_.path(), {prlimit, "--as=" + std::to_string(limit)}, {"in.txt", "out.txt", "/B"}));
    ASSERT_EQ(result.signal, 0) << result.standard_error;
    EXPECT_TRUE(same_bytes(read_file(in()), document_.input));
    const std::string report = failure_report(result.standard_error);
    if (result.exit_status == 0) {
      converted = true;
      EXPECT_TRUE(same_bytes(written(), document_.converted));
    } else if (is_out_of_memory(report)) {
      ++out_of_memory_runs;
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_TRUE(is_whole_line_prefix(written(), document_.converted));
    } else {
      EXPECT_EQ(result.exit_status, 127)
          << "the loader could not start it: " << result.standard_error;
      EXPECT_FALSE(file_is_there(out()));
    }
  }
  EXPECT_GT(out_of_memory_runs, 0);
  EXPECT_TRUE(converted);
}

// --- large Infiles, converted on several threads ------------------------------

// One run of decurly under strace, tracing only the calls on `traced_file`
// (a path as the system resolves it), the `when`-th call of `syscall` on it
// failing with `errno_name`; the loader's own pread64 calls, on the same
// descriptor numbers, are neither traced nor counted. strace counts the
// calls to fail for each thread on its own: the `when`-th of every thread
// that makes that many fails. A run in which none failed is a whole
// conversion.
struct TracedRun {
  ProgramResult result;
  int injected = 0;  ///< calls that failed
  /// Where the first failed pread64 was to read from; the greatest offset when none did.
  std::uint64_t lowest_injected_offset = UINT64_MAX;
  std::uint64_t bytes_taken = 0;  ///< by the writes and copies that went through
  std::set<std::string> threads;  ///< the threads that made the calls
};

TracedRun run_with_injection_on(const std::string& strace, const std::string& directory,
                                const std::string& traced_file, const std::string& syscall,
                                const std::string& fault, int when) {
  StracedRun straced = run_under_strace(
      strace, directory, {"-P", traced_file, "-e", "trace=pread64,write,copy_file_range"}, syscall,
      fault, when);
  TracedRun traced;
  traced.result = std::move(straced.result);
  const std::string& trace = straced.trace;

  // "PID name(arguments) = result", or with -f a call cut in two by another
  // thread's: "PID name(first arguments <unfinished ...>", then
  // "PID <... name resumed>last arguments) = result".
  std::size_t start = 0;
  while (start < trace.size()) {
    std::size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(start, end - start);
    start = end + 1;
    const std::size_t blank = line.find(' ');
    const std::size_t result_at = line.rfind(") = ");
    if (blank == std::string::npos || result_at == std::string::npos) continue;
    std::string call = line.substr(line.find_first_not_of(' ', blank));
    if (call.rfind("<... ", 0) == 0) {
      call = call.substr(5, call.find(" resumed>") - 5);
    } else {
      call = call.substr(0, call.find('('));
    }
    traced.threads.insert(line.substr(0, blank));
    const long long result = std::stoll(line.substr(result_at + 4));
    if (line.find("(INJECTED)") != std::string::npos) {
      ++traced.injected;
      if (call == "pread64") {
        const std::size_t offset_at = line.rfind(", ", result_at) + 2;
        traced.lowest_injected_offset =
            std::min<std::uint64_t>(traced.lowest_injected_offset,
                                    std::stoull(line.substr(offset_at, result_at - offset_at)));
      }
    } else if ((call == "write" || call == "copy_file_range") && result > 0) {
      traced.bytes_taken += static_cast<std::uint64_t>(result);
    }
  }
  return traced;
}

std::string name_of(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::kDense:
      return "codes in every line";
    case DocumentKind::kUnchanged:
      return "no codes";
    case DocumentKind::kMostlyUnchanged:
      return "codes in every other stretch";
    default:
      return "";
  }
}

class LargeInfileFaults : public FaultInjection {
 protected:
  void SetUp() override {
    FaultInjection::SetUp();
    strace_ = find_program("strace");
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed";
    if (processors_available() < 2) GTEST_SKIP() << "one processor: every file on one thread";
  }

  /// Infile, as strace sees it through the descriptor.
  std::string traced_in() const { return std::filesystem::canonical(in()).string(); }
  std::string traced_out() const {
    return std::filesystem::canonical(dir_.path()).string() + "/out.txt";
  }

  std::string strace_;
};

// The K-th pread64 of Infile fails with EIO on every thread that reads it
// that often (the one that cuts the batches and each stripper), for every K:
// error 72 at 120, and Outfile holds whole lines, at least every one that
// ends before the first read that failed. Which batch a stripper's K-th read
// is depends on the threads' timing; what is written does not.
TEST_F(LargeInfileFaults, AFailedReadOnAnyThreadIsError72WithTheLinesBeforeIt) {
  for (const DocumentKind kind : {DocumentKind::kDense, DocumentKind::kUnchanged}) {
    SCOPED_TRACE(name_of(kind));
    const NumberedDocument document = numbered_document(40000, kind);
    ASSERT_GT(document.input.size(), 2 * kLargeInfile);
    write_file(in(), document.input);
    int failed_runs = 0;
    bool whole_run = false;
    std::size_t most_threads = 0;
    for (int k = 1; k <= 500 && !whole_run; ++k) {
      SCOPED_TRACE("pread64 " + std::to_string(k) + " of each thread");
      unlink(out().c_str());
      const TracedRun run =
          run_with_injection_on(strace_, dir_.path(), traced_in(), "pread64", "error=EIO", k);
      EXPECT_TRUE(same_bytes(read_file(in()), document.input));
      most_threads = std::max(most_threads, run.threads.size());
      if (run.injected == 0) {
        whole_run = true;
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_TRUE(same_bytes(written(), document.converted));
        continue;
      }
      ++failed_runs;
      EXPECT_EQ(run.result.exit_status, 1);
      EXPECT_EQ(failure_report(run.result.standard_error), report_line(72, kReadInput));
      const std::string output = written();
      EXPECT_TRUE(is_whole_line_prefix(output, document.converted)) << output.size() << " bytes";
      EXPECT_GE(output.size(), document.converted_within(run.lowest_injected_offset).size())
          << "the first failed read was at " << run.lowest_injected_offset;
    }
    EXPECT_TRUE(whole_run);
    EXPECT_GT(failed_runs, 10);
    EXPECT_GE(most_threads, 2u) << "Infile was not read on several threads";
  }
}

// The K-th write or copy_file_range into Outfile fails with ENOSPC, for
// every K. Only the writer thread writes and copies while the batches come:
// the first failure stops it, error 61 at 230, and Outfile holds exactly
// the whole lines the system took before it. (The bytes behind the last whole
// page go out at the finish, on the main thread, as that thread's first
// write: it is failed only together with the writer's first, which comes
// before it.)
TEST_F(LargeInfileFaults, AFullMediumKeepsExactlyTheWholeLinesTheSystemTook) {
  struct Case {
    DocumentKind kind;
    std::string syscall;
  };
  const Case cases[] = {
      {DocumentKind::kDense, "write"},
      {DocumentKind::kMostlyUnchanged, "write"},
      {DocumentKind::kMostlyUnchanged, "copy_file_range"},
      {DocumentKind::kUnchanged, "copy_file_range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.kind) + ", " + c.syscall);
    const NumberedDocument document = numbered_document(40000, c.kind);
    ASSERT_GT(document.input.size(), 2 * kLargeInfile);
    write_file(in(), document.input);
    int failed_runs = 0;
    bool whole_run = false;
    for (int k = 1; k <= 500 && !whole_run; ++k) {
      SCOPED_TRACE(c.syscall + " " + std::to_string(k));
      unlink(out().c_str());
      const TracedRun run =
          run_with_injection_on(strace_, dir_.path(), traced_out(), c.syscall, "error=ENOSPC", k);
      EXPECT_TRUE(same_bytes(read_file(in()), document.input));
      if (run.injected == 0) {
        whole_run = true;
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_TRUE(same_bytes(written(), document.converted));
        continue;
      }
      ++failed_runs;
      EXPECT_EQ(run.injected, 1);
      EXPECT_EQ(run.result.exit_status, 1);
      EXPECT_EQ(failure_report(run.result.standard_error), report_line(61, kWriteOutput));
      EXPECT_TRUE(same_bytes(written(), whole_lines_of(document.converted, run.bytes_taken)));
    }
    EXPECT_TRUE(whole_run);
    EXPECT_GT(failed_runs, 1) << c.syscall << " was not used";
  }
}

// The K-th copy the kernel makes of unchanged lines fails with EIO, or
// copies nothing as if Infile ended there, for every K: the report at the
// reading place (72, or 70 for lines no longer in Infile), Outfile whole
// lines of the conversion, and no later batch behind the copy that failed.
TEST_F(LargeInfileFaults, AFailedOrShortKernelCopyIsReportedAtTheReadingPlace) {
  const NumberedDocument document = numbered_document(40000, DocumentKind::kMostlyUnchanged);
  ASSERT_GT(document.input.size(), 2 * kLargeInfile);
  write_file(in(), document.input);
  struct Case {
    std::string fault;
    int error_number;
  };
  for (const Case& c : {Case{"error=EIO", 72}, Case{"retval=0", 70}}) {
    int failed_runs = 0;
    bool whole_run = false;
    for (int k = 1; k <= 100 && !whole_run; ++k) {
      SCOPED_TRACE("copy_file_range " + std::to_string(k) + ": " + c.fault);
      unlink(out().c_str());
      const TracedRun run =
          run_with_injection_on(strace_, dir_.path(), traced_out(), "copy_file_range", c.fault, k);
      EXPECT_TRUE(same_bytes(read_file(in()), document.input));
      if (run.result.exit_status == 0) {
        whole_run = true;
        EXPECT_TRUE(same_bytes(written(), document.converted));
        continue;
      }
      ++failed_runs;
      EXPECT_EQ(failure_report(run.result.standard_error), report_line(c.error_number, kReadInput));
      const std::string output = written();
      EXPECT_TRUE(is_whole_line_prefix(output, document.converted)) << output.size() << " bytes";
      EXPECT_LE(output.size(), run.bytes_taken);
    }
    EXPECT_TRUE(whole_run);
    EXPECT_GT(failed_runs, 1) << "copy_file_range was not used";
  }
}

}  // namespace
}  // namespace decurly::testing
