#pragma once

#include <cstdint>

namespace decurly {

/// What a conversion did, the same from the one-thread and the batch path:
/// a figure for the whole run is added up in one place.
struct ConversionResult {
  enum class End : std::uint8_t {
    kEndOfData,   ///< every line was converted (up to a Ctrl-Z, if any)
    kStopSignal,  ///< a stop signal came: the lines so far are written
  };
  std::uint64_t lines = 0;  ///< lines given to Outfile, each ended by CR LF
  std::uint64_t bytes = 0;  ///< bytes given to Outfile, line ends included
  End end = End::kEndOfData;
  int stop_signal = 0;  ///< the signal that came, for kStopSignal
};

}  // namespace decurly
