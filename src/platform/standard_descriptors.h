#pragma once

#include <string_view>

namespace decurly {

/// The three descriptors every process starts with.
inline constexpr int kStandardInputFd = 0;
inline constexpr int kStandardOutputFd = 1;
inline constexpr int kStandardErrorFd = 2;

/// Opens the null device on each of standard input, output and error that
/// the caller left closed. Called first thing in the run: otherwise the first
/// file decurly opens would take descriptor 2 (or 0) and the dialogue would
/// be written into Outfile, or the answer read from Infile.
void open_missing_standard_descriptors();

/// True when `fd` (standard input, output or error) was closed when the run
/// began and holds the null device from `open_missing_standard_descriptors`.
bool standard_descriptor_was_closed(int fd);

/// One write of `bytes` to standard error, nothing allocated, the outcome
/// ignored: for the failure report when a run has no memory left.
void write_to_standard_error_once(std::string_view bytes);

}  // namespace decurly
