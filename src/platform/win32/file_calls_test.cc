/*
 * Exercises the Windows file calls on real files and a pipe, and compares the outcome with bytes
 * on disk, error numbers or file facts. Set-up goes through Win32 and the scratch-folder helpers
 * rather than the calls being tested. A failed call leaves its reason in errno, which the tests
 * read straight afterwards, before another call can replace it.
 */
#include "platform/file_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/errno_mapping.h"
#include "platform/win32/wide_text.h"
#include "support/windows_scratch_folder.h"

namespace decurly {
namespace {

using testing::attributes_of;
using testing::read_bytes;
using testing::ScratchFolder;
using testing::set_attributes;
using testing::write_bytes;

// decurly's number for the refusal the last call put in errno.
int number_of_refusal() { return error_number_for_errno(errno); }

// GoogleTest builds a new fixture for each test, so `folder_` is not carried over from one to the
// next, while `calls_` refers to the one object that the whole process shares.
class WindowsFileCalls : public ::testing::Test {
 protected:
  FileCalls& calls_ = real_file_calls();
  ScratchFolder folder_;
};

// Covers refusals by Windows and those decided beforehand from the name or the read-only mark. A
// missing file and a missing folder on the way to it must stay apart: 53 for the first, 76 for the
// second, also when a plain file stands where a folder should.
TEST_F(WindowsFileCalls, RefusalsGiveTheNumbersOfTheirReasons) {
  write_bytes(folder_.file("read-only.txt"), "kept");
  // Marked only after the content is in, because Windows refuses to write to a read-only file.
  set_attributes(folder_.file("read-only.txt"), FILE_ATTRIBUTE_READONLY);
  write_bytes(folder_.file("file.txt"), "x");
  CreateDirectoryW(wide_from_utf8(folder_.file("folder")).c_str(), nullptr);
  struct Case {
    std::string name;
    OpenFor purpose;
    int error_number;
  };
  const Case cases[] = {
      {folder_.file("missing.txt"), OpenFor::kReading, 53},
      {folder_.file("no-folder\\in.txt"), OpenFor::kReading, 76},
      {folder_.file("no-folder\\out.txt"), OpenFor::kReplacing, 76},
      {folder_.file("file.txt\\in.txt"), OpenFor::kReading, 76},
      {folder_.file("folder"), OpenFor::kReading, 75},
      {folder_.file("folder"), OpenFor::kReplacing, 75},
      {folder_.file("read-only.txt"), OpenFor::kReplacing, 75},
      {folder_.file("bad|name.txt"), OpenFor::kReplacing, 64},
      {"NUL", OpenFor::kReplacing, 64},
      {folder_.file("con.txt"), OpenFor::kReplacing, 64},
      {"COM1", OpenFor::kReading, 64},
  };
  for (const Case& c : cases) {
    // Cleared so that the reason left by the previous case cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(calls_.open(c.name.c_str(), c.purpose), -1) << c.name;
    EXPECT_EQ(number_of_refusal(), c.error_number) << c.name;
  }
  // The refusal has to come before the open that cuts a file to length 0, or the content would be
  // gone although open() returned -1.
  EXPECT_EQ(read_bytes(folder_.file("read-only.txt")), "kept");
}

TEST_F(WindowsFileCalls, AFileAnotherProgramHoldsIsInUse) {
  const std::string name = folder_.file("held.txt");
  write_bytes(name, "held");
  // Share mode 0 denies further opens for reading or writing even within this process, so no
  // second program is needed to get a sharing violation.
  HANDLE held = CreateFileW(wide_from_utf8(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(calls_.open(name.c_str(), OpenFor::kReplacing), -1);
  EXPECT_EQ(number_of_refusal(), 70);
  CloseHandle(held);
}

// The new content is shorter than the old, 5 bytes against 11, so a file that was not cut would
// show a tail of the old text.
TEST_F(WindowsFileCalls, ReplacingCutsTheFileInPlaceAndKeepsItHidden) {
  const std::string name = folder_.file("hidden.txt");
  write_bytes(name, "old content");
  set_attributes(name, FILE_ATTRIBUTE_HIDDEN);
  const int fd = calls_.open(name.c_str(), OpenFor::kReplacing);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(calls_.write(fd, "new\r\n", 5), 5);
  EXPECT_EQ(calls_.close(fd), 0);
  EXPECT_EQ(read_bytes(name), "new\r\n");
  EXPECT_NE(attributes_of(name) & FILE_ATTRIBUTE_HIDDEN, 0U);
}

TEST_F(WindowsFileCalls, BytesGoThroughUnchangedWithoutTextMode) {
  // CR, LF, Ctrl-Z and every other byte, as they are.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // These are the bytes a text mode would alter: it would write "\n" as "\r\n" and, on reading,
  // take Ctrl-Z for the end of the file.
  bytes += "\n\x1a\r\n";
  // The literal is split because the "b" would otherwise be read as one more hex digit of \xBC.
  // The name also checks that UTF-8 outside ASCII reaches Windows intact.
  const std::string name = folder_.file(
      "\xC3\xBC"
      "bersicht \xE6\x97\xA5.txt");
  int fd = calls_.open(name.c_str(), OpenFor::kReplacing);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write_all(calls_, fd, bytes.data(), bytes.size()).stored, bytes.size());
  ASSERT_EQ(calls_.close(fd), 0);
  EXPECT_EQ(read_bytes(name), bytes);

  fd = calls_.open(name.c_str(), OpenFor::kReading);
  ASSERT_GE(fd, 0);
  // Ten bytes of spare room let the count reveal anything added on the way, which a buffer of the
  // exact size would hide.
  std::string back(bytes.size() + 10, '\0');
  EXPECT_EQ(read_retrying(calls_, fd, back.data(), back.size()),
            static_cast<std::ptrdiff_t>(bytes.size()));
  back.resize(bytes.size());
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(read_retrying(calls_, fd, back.data(), back.size()), 0);
  calls_.close(fd);
}

// Eight threads share one descriptor and read interleaved pieces: thread 0 takes offsets 0, 32768,
// 65536 and so on, thread 1 takes 4096, 36864 and so on. A read that used the shared file position
// would give some thread another's bytes.
TEST_F(WindowsFileCalls, ThreadsReadAtTheirOwnOffsets) {
  std::string bytes(1 << 20, '\0');
  // The pattern repeats every 251 bytes, and 4096 is no multiple of that (80 are left over), so
  // neighbouring pieces differ and a swap is noticed.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  const std::string name = folder_.file("large.txt");
  write_bytes(name, bytes);
  const int fd = calls_.open(name.c_str(), OpenFor::kReading);
  ASSERT_GE(fd, 0);
  constexpr std::size_t kPiece = 4096;
  std::vector<std::string> pieces(8);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < pieces.size(); ++t) {
    // `t` is captured by value, since the loop goes on changing it while the thread runs. Each
    // thread appends only to its own string, so no lock is needed.
    readers.emplace_back([&, t] {
      for (std::size_t offset = t * kPiece; offset < bytes.size();
           offset += pieces.size() * kPiece) {
        char piece[kPiece];
        const std::ptrdiff_t got = pread_fully(calls_, fd, piece, kPiece, offset);
        pieces[t].append(piece, static_cast<std::size_t>(got));
      }
    });
  }
  // The strings may be read only once every writer has finished.
  for (std::thread& reader : readers) reader.join();
  for (std::size_t t = 0; t < pieces.size(); ++t) {
    std::string expected;
    for (std::size_t offset = t * kPiece; offset < bytes.size(); offset += pieces.size() * kPiece) {
      expected += bytes.substr(offset, kPiece);
    }
    EXPECT_EQ(pieces[t], expected) << "thread " << t;
  }
  char past_the_end[16];
  // An offset equal to the size is the end of the file, reported as 0 bytes and not as a refusal.
  EXPECT_EQ(calls_.pread(fd, past_the_end, sizeof past_the_end, bytes.size()), 0);
  calls_.close(fd);
}

// Identity rests on the volume serial number and the file index, not on the name. The other file
// has the same size and content, so neither of those can be what tells the two apart.
TEST_F(WindowsFileCalls, FactsTellOneFileFromAnotherUnderAnyName) {
  const std::string name = folder_.file("in.txt");
  write_bytes(name, "12345");
  write_bytes(folder_.file("other.txt"), "12345");
  // A hard link is a second directory entry for the same file, so its file index is the same.
  ASSERT_TRUE(CreateHardLinkW(wide_from_utf8(folder_.file("link.txt")).c_str(),
                              wide_from_utf8(name).c_str(), nullptr));
  const int fd = calls_.open(name.c_str(), OpenFor::kReading);
  ASSERT_GE(fd, 0);
  FileFacts open_file;
  ASSERT_EQ(calls_.facts_of(fd, open_file), 0);
  EXPECT_EQ(open_file.kind, FileFacts::Kind::kRegular);
  EXPECT_EQ(open_file.size, 5U);
  for (const char* same : {"in.txt", "IN.TXT", "link.txt", ".\\in.txt"}) {
    FileFacts named;
    ASSERT_EQ(calls_.facts_of_name(folder_.file(same).c_str(), named), 0) << same;
    EXPECT_TRUE(named.same_file_as(open_file)) << same;
  }
  FileFacts other;
  ASSERT_EQ(calls_.facts_of_name(folder_.file("other.txt").c_str(), other), 0);
  EXPECT_FALSE(other.same_file_as(open_file));
  calls_.close(fd);
}

// Both ends get the same `device`, made from the pipe type, and differ in `inode`, which holds the
// handle's value.
TEST_F(WindowsFileCalls, APipeHasFactsOfItsOwnAndIsNoOtherFile) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  // From here the descriptor owns the handle: closing it closes the pipe end, and a CloseHandle as
  // well would close it twice.
  const int reading = _open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY);
  const int writing = _open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_WRONLY);
  FileFacts read_facts;
  FileFacts write_facts;
  ASSERT_EQ(calls_.facts_of(reading, read_facts), 0);
  ASSERT_EQ(calls_.facts_of(writing, write_facts), 0);
  EXPECT_EQ(read_facts.kind, FileFacts::Kind::kOther);
  EXPECT_FALSE(read_facts.same_file_as(write_facts));
  write_bytes(folder_.file("file.txt"), "x");
  FileFacts file;
  ASSERT_EQ(calls_.facts_of_name(folder_.file("file.txt").c_str(), file), 0);
  EXPECT_FALSE(read_facts.same_file_as(file));
  calls_.close(reading);
  calls_.close(writing);
}

TEST_F(WindowsFileCalls, OnlyFilesWithoutHiddenOrSystemMarksArePlain) {
  struct Case {
    const char* name;
    DWORD attributes;
    FileFacts::Kind kind;
  };
  const Case cases[] = {
      {"plain.txt", FILE_ATTRIBUTE_NORMAL, FileFacts::Kind::kRegular},
      {"read-only.txt", FILE_ATTRIBUTE_READONLY, FileFacts::Kind::kRegular},
      {"archive.txt", FILE_ATTRIBUTE_ARCHIVE, FileFacts::Kind::kRegular},
      {"hidden.txt", FILE_ATTRIBUTE_HIDDEN, FileFacts::Kind::kOther},
      {"system.txt", FILE_ATTRIBUTE_SYSTEM, FileFacts::Kind::kOther},
      {"both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, FileFacts::Kind::kOther},
  };
  for (const Case& c : cases) {
    write_bytes(folder_.file(c.name), "x");
    // The attributes come after the content, as a file already marked read-only could not be
    // written.
    set_attributes(folder_.file(c.name), c.attributes);
    FileFacts facts;
    ASSERT_EQ(calls_.facts_of_name(folder_.file(c.name).c_str(), facts), 0) << c.name;
    EXPECT_EQ(facts.kind, c.kind) << c.name;
  }
  FileFacts folder;
  ASSERT_EQ(calls_.facts_of_name(folder_.file("").c_str(), folder), 0);
  EXPECT_EQ(folder.kind, FileFacts::Kind::kDirectory);
  FileFacts device;
  // The name is refused before anything is opened, so `device` is not filled in.
  EXPECT_EQ(calls_.facts_of_name("NUL", device), -1);
}

// The position is 6 after the first write, and truncate() puts it back there after cutting at 3.
// "XY" therefore lands at offsets 6 and 7, and the gap from 3 to 5 reads as zeros.
TEST_F(WindowsFileCalls, TruncateCutsTheFileAndLeavesItsPositionAlone) {
  const std::string name = folder_.file("cut.txt");
  const int fd = calls_.open(name.c_str(), OpenFor::kReplacing);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(calls_.write(fd, "abcdef", 6), 6);
  ASSERT_EQ(calls_.truncate(fd, 3), 0);
  FileFacts facts;
  ASSERT_EQ(calls_.facts_of(fd, facts), 0);
  EXPECT_EQ(facts.size, 3U);
  // The next write goes where the last one ended, as after ftruncate.
  ASSERT_EQ(calls_.write(fd, "XY", 2), 2);
  ASSERT_EQ(calls_.close(fd), 0);
  // The length of 8 is given because the literal holds zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(read_bytes(name), std::string("abc\0\0\0XY", 8));
}

TEST_F(WindowsFileCalls, TheTimeOfTheLastChangeIsTheSystemsToTheHundredNanoseconds) {
  const std::string name = folder_.file("dated.txt");
  write_bytes(name, "x");
  // Changing the times needs only the right to write attributes, not the content.
  HANDLE file = CreateFileW(wide_from_utf8(name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // 1601-01-01 plus 13,000,000,000.1234567 seconds.
  const std::uint64_t ticks = 130'000'000'001'234'567;
  // A FILETIME holds the 64-bit count in two halves, the low one first.
  FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
  FileFacts facts;
  ASSERT_EQ(calls_.facts_of_name(name.c_str(), facts), 0);
  // Dividing the ticks by 10,000,000 gives 13,000,000,000 seconds and leaves 1,234,567 ticks,
  // which times 100 are 123,456,700 nanoseconds. The last two digits are 0 for any Windows time.
  EXPECT_EQ(facts.modified_seconds, 13'000'000'000);
  EXPECT_EQ(facts.modified_nanoseconds, 123'456'700);
}

// The call refuses without looking at its arguments, so descriptors 0 and 1 are not touched.
// ENOSYS marks the operation as unavailable, as opposed to a failed read or write.
TEST_F(WindowsFileCalls, NoCopyInsideTheSystem) {
  std::uint64_t offset = 0;
  errno = 0;
  EXPECT_EQ(calls_.copy(0, &offset, 1, 100), -1);
  EXPECT_EQ(errno, ENOSYS);
}

}  // namespace
}  // namespace decurly
