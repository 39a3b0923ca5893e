// decurly.exe's files on Windows: the probe's attribute filter, streams that
// keep a hidden Outfile hidden, and Windows' own reasons as error numbers.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/failure.h"
#include "files/existence_probe.h"
#include "files/input_stream.h"
#include "files/output_stream.h"
#include "files/path_parts.h"
#include "support/windows_scratch_folder.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_refusal.h"
#include "support/faulty_file_calls.h"
#include "support/stream_checks.h"

namespace decurly {
namespace {

using testing::attributes_of;
using testing::read_bytes;
using testing::ScratchFolder;
using testing::set_attributes;
using testing::write_bytes;

// The fault fields of FaultyFileCalls take one int, so a Windows error is carried as
// kWindowsRefusal plus its own number, which keeps it apart from a plain errno value.
int refusal(DWORD windows_error) { return kWindowsRefusal + static_cast<int>(windows_error); }

TEST(WindowsProbe, OnlyPlainFilesExistReadOnlyOnesIncluded) {
  ScratchFolder folder;
  struct File {
    const char* name;
    DWORD attributes;
  };
  for (const File& file :
       {File{"plain.txt", FILE_ATTRIBUTE_NORMAL}, File{"read-only.txt", FILE_ATTRIBUTE_READONLY},
        File{"hidden.txt", FILE_ATTRIBUTE_HIDDEN}, File{"system.txt", FILE_ATTRIBUTE_SYSTEM},
        File{"hidden-only.dat", FILE_ATTRIBUTE_HIDDEN}}) {
    // The content has to go in before the attributes: once FILE_ATTRIBUTE_READONLY is set, Windows
    // refuses to open the file for writing.
    write_bytes(folder.file(file.name), "x");
    set_attributes(folder.file(file.name), file.attributes);
  }
  CreateDirectoryW(wide_from_utf8(folder.file("folder.txt")).c_str(), nullptr);
  struct Case {
    std::string name;
    bool exists;
  };
  // The attribute filter holds for wildcards too, so a pattern needs at least one match that
  // passes it: "p*.txt" has plain.txt, "*.csv" has no match. NUL and CON are devices and must not
  // pass for files.
  const Case cases[] = {
      {folder.file("plain.txt"), true},
      {folder.file("PLAIN.TXT"), true},  // Windows compares names without case
      {folder.file("read-only.txt"), true},
      {folder.file("hidden.txt"), false},
      {folder.file("system.txt"), false},
      {folder.file("folder.txt"), false},
      {folder.file("missing.txt"), false},
      {folder.file("no-folder\\plain.txt"), false},
      {folder.file("p*.txt"), true},
      {folder.file("r?ad-only.txt"), true},
      // As Windows matches wildcards: without regard to case.
      {folder.file("P*.TXT"), true},
      {folder.file("PLAIN.*"), true},
      {folder.file("*.csv"), false},
      {folder.file("*.dat"), false},  // matches a hidden file only
      {folder.file("nul.txt"), false},
      {"NUL", false},
      {"CON", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(file_exists(c.name), c.exists) << c.name;
}

TEST(WindowsPaths, BackslashesAndDrivesSeparateTheLastComponent) {
  struct Case {
    std::string_view path;
    std::string_view directory;
    std::string_view last_component;
  };
  // The directory keeps its closing separator, so joining the two parts gives the path back: "C:"
  // and "*.txt" make "C:*.txt". A backslash put in there would turn a name relative to the drive's
  // current folder into one in its root.
  const Case cases[] = {
      {"C:\\data\\*.txt", "C:\\data\\", "*.txt"},
      {"C:*.txt", "C:", "*.txt"},
      {"docs\\in.txt", "docs\\", "in.txt"},
      {"docs/sub\\in.txt", "docs/sub\\", "in.txt"},
      {"\\\\server\\share\\in?.txt", "\\\\server\\share\\", "in?.txt"},
  };
  for (const Case& c : cases) {
    const PathParts parts = split_path(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.last_component, c.last_component) << c.path;
  }
}

class WindowsStreams : public ::testing::Test {
 protected:
  void SetUp() override { write_bytes(infile_, "one\r\ntwo\r\n"); }

  // The failure report for converting Infile to `outfile`, or "no failure".
  std::string converting_to(const std::string& outfile, FileCalls& calls = real_file_calls()) {
    // Both streams live inside the lambda and are destroyed before the report is returned, so a
    // test can read the files straight afterwards.
    return failure_of([&] {
      InputStream input(infile_, InputStream::kDefaultBlockSize, calls);
      OutputStream output(outfile, input.opened(), screen_, calls);
      std::vector<std::string> lines;
      copy_lines(input, output, lines);
      // Two short lines are still held in the buffer at this point; the write faults injected in
      // the last test therefore surface here, as Location::kFinishOutput.
      output.finish();
    });
  }

  // Has to stay above infile_: members are initialised in the order of declaration, and infile_
  // asks folder_ for its path.
  ScratchFolder folder_;
  std::string infile_ = folder_.file("in.txt");
  RecordingScreen screen_;
};

TEST_F(WindowsStreams, AHiddenOutfileIsCutInPlaceAndStaysHidden) {
  const std::string outfile = folder_.file("hidden.txt");
  // 40 bytes against the 10 that replace them: without the cut, 30 old bytes would follow the new
  // lines.
  write_bytes(outfile, "a much longer old content that must go\r\n");
  // Windows refuses CREATE_ALWAYS on an existing hidden file unless the caller passes the hidden
  // attribute too, so a plain create would fail here.
  set_attributes(outfile, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(converting_to(outfile), "no failure");
  EXPECT_EQ(read_bytes(outfile), "one\r\ntwo\r\n");
  EXPECT_NE(attributes_of(outfile) & FILE_ATTRIBUTE_HIDDEN, 0U);
}

TEST_F(WindowsStreams, RefusedOutfilesAreLeftAsTheyWere) {
  const std::string read_only = folder_.file("read-only.txt");
  write_bytes(read_only, "kept\r\n");
  set_attributes(read_only, FILE_ATTRIBUTE_READONLY);
  const std::string held = folder_.file("held.txt");
  write_bytes(held, "kept\r\n");
  // Share mode 0 keeps other opens out for as long as this handle lives, so the conversion to
  // held.txt meets a sharing violation.
  HANDLE holder = CreateFileW(wide_from_utf8(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // A second name for the same file: comparing path texts cannot tell that link.txt is the Infile.
  ASSERT_TRUE(CreateHardLinkW(wide_from_utf8(folder_.file("link.txt")).c_str(),
                              wide_from_utf8(infile_).c_str(), nullptr));
  struct Case {
    std::string outfile;
    std::string report;
  };
  const Case cases[] = {
      {read_only, report(75, Location::kOpenOutput)},
      {held, report(70, Location::kOpenOutput)},
      {folder_.file("IN.TXT"), report(70, Location::kSameFile)},
      {folder_.file("link.txt"), report(70, Location::kSameFile)},
      {folder_.file("no-folder\\out.txt"), report(76, Location::kOpenOutput)},
      {folder_.file("aux.txt"), report(64, Location::kOpenOutput)},
      {folder_.file("bad<name>.txt"), report(64, Location::kOpenOutput)},
  };
  for (const Case& c : cases) EXPECT_EQ(converting_to(c.outfile), c.report) << c.outfile;
  // Has to come before held.txt is read back, as share mode 0 shuts out readers too.
  CloseHandle(holder);
  EXPECT_EQ(read_bytes(read_only), "kept\r\n");
  EXPECT_EQ(read_bytes(held), "kept\r\n");
  // Would be empty if IN.TXT or link.txt had been cut before the stream noticed that it is the
  // Infile.
  EXPECT_EQ(read_bytes(infile_), "one\r\ntwo\r\n");
}

TEST_F(WindowsStreams, WindowsReasonsForFailedReadsAndWritesHaveTheirNumbers) {
  struct Case {
    const char* what;
    DWORD windows_error;
    bool on_write;
    std::string report;
  };
  // ERROR_WRITE_FAULT and ERROR_CRC both become 72, so the location is what tells a failed write
  // from a failed read.
  const Case cases[] = {
      {"disk full", ERROR_DISK_FULL, true, report(61, Location::kFinishOutput)},
      {"write fault", ERROR_WRITE_FAULT, true, report(72, Location::kFinishOutput)},
      {"write protected", ERROR_WRITE_PROTECT, true, report(70, Location::kFinishOutput)},
      {"drive not ready", ERROR_NOT_READY, false, report(71, Location::kReadInput)},
      {"data error", ERROR_CRC, false, report(72, Location::kReadInput)},
      {"general failure", ERROR_GEN_FAILURE, false, report(57, Location::kReadInput)},
  };
  for (const Case& c : cases) {
    FaultyFileCalls calls;
    if (c.on_write) {
      calls.fail_write_at = 1;
      calls.write_errno = refusal(c.windows_error);
    } else {
      calls.fail_read_at = 1;
      calls.read_errno = refusal(c.windows_error);
    }
    EXPECT_EQ(converting_to(folder_.file("out.txt"), calls), c.report) << c.what;
  }
}

}  // namespace
}  // namespace decurly
