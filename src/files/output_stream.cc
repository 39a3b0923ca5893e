#include "files/output_stream.h"

#include <cerrno>
#include <new>
#include <utility>

#include "core/failure.h"
#include "files/descriptor_writer.h"
#include "files/device_name.h"
#include "files/device_writers.h"
#include "platform/errno_mapping.h"
#include "platform/standard_descriptors.h"

namespace decurly {
namespace {

/// A writer for a file or standard output, its buffer made before anything is opened.
std::unique_ptr<DescriptorWriter> descriptor_writer(const OpenedFile& infile, FileCalls& calls,
                                                    std::size_t buffer_size) {
  try {
    return std::make_unique<DescriptorWriter>(infile, calls, buffer_size);
  } catch (const std::bad_alloc&) {
    fail(error::kOutOfMemory, Location::kOpenOutput);
  }
}

}  // namespace

bool OutputStream::names_a_device(std::string_view name) {
  switch (device_named_by(name)) {
    case DeviceName::kNone:
    case DeviceName::kConsole:
    case DeviceName::kStandardStream:
      return false;
    case DeviceName::kNull:
    case DeviceName::kKeyboard:
    case DeviceName::kScreen:
    case DeviceName::kPrinter:
    case DeviceName::kSerial:
      return true;
  }
  return true;
}

OutputStream::OutputStream(const std::string& name, const OpenedFile& infile, ScreenLines& screen,
                           FileCalls& calls, std::size_t buffer_size) {
  if (is_bad_file_name(name)) fail(error::kBadFileName, Location::kOpenOutput);
  FileFacts facts;
  switch (device_named_by(name)) {
    case DeviceName::kNull:
      writer_ = discarding_writer();
      return;
    case DeviceName::kScreen:
      // The console is standard error; lines shown on the /dev/null put on
      // a closed one would be lost without a word.
      if (standard_descriptor_was_closed(kStandardErrorFd)) {
        fail(error::kInvalidRequest, Location::kOpenOutput);
      }
      writer_ = screen_writer(screen, infile.regular());
      return;
    case DeviceName::kPrinter:
      writer_ = printer_writer();
      return;
    case DeviceName::kSerial:
      fail(error::kNoSuchFacility, Location::kOpenOutput);
    case DeviceName::kKeyboard:
      fail(error::kDeviceMisused, Location::kOpenOutput);
    case DeviceName::kConsole:
    case DeviceName::kStandardStream:
      // Lines written to the /dev/null put on a closed standard output
      // would be lost without a word.
      if (standard_descriptor_was_closed(kStandardOutputFd)) {
        fail(error::kInvalidRequest, Location::kOpenOutput);
      }
      // "decurly in.txt CONS: >>in.txt" would read back its own output
      // until the disk is full.
      if (calls.facts_of(kStandardOutputFd, facts) == 0 && infile.is(facts)) {
        fail(error::kFileInUse, Location::kSameFile);
      }
      {
        auto writer = descriptor_writer(infile, calls, buffer_size);
        writer->start(kStandardOutputFd, false);
        writer_ = std::move(writer);
      }
      return;
    case DeviceName::kNone:
      break;
  }
  // Opening to replace it would empty Infile before its first line is read,
  // so the name is compared as the system resolves it (hard and symbolic
  // links included) before anything is opened. A name that cannot be looked
  // up is left for the open to refuse with its reason.
  if (calls.facts_of_name(name.c_str(), facts) == 0 && infile.is(facts)) {
    fail(error::kFileInUse, Location::kSameFile);
  }
  auto writer = descriptor_writer(infile, calls, buffer_size);
  const int fd = open_retrying(calls, name.c_str(), OpenFor::kReplacing);
  if (fd < 0) fail_with_errno(errno, Location::kOpenOutput);
  writer->start(fd, true);
  writer_ = std::move(writer);
}

OutputStream::~OutputStream() = default;

}  // namespace decurly
