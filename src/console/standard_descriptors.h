#pragma once

namespace decurly {

/// Opens "/dev/null" on each of standard input, output and error that the
/// caller left closed. Called first thing in the run: otherwise the first
/// file decurly opens would take descriptor 2 (or 0) and the dialogue would
/// be written into Outfile, or the answer read from Infile.
void open_missing_standard_descriptors();

}  // namespace decurly
