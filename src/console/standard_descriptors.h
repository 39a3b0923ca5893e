#pragma once

namespace decurly {

/// Opens "/dev/null" on each of standard input, output and error that the
/// caller left closed. Called first thing in the run: otherwise the first
/// file decurly opens would take descriptor 2 (or 0) and the dialogue would
/// be written into Outfile, or the answer read from Infile.
void open_missing_standard_descriptors();

/// True when `fd` (0, 1 or 2) was closed when the run began and now holds
/// "/dev/null" from `open_missing_standard_descriptors`.
bool standard_descriptor_was_closed(int fd);

}  // namespace decurly
