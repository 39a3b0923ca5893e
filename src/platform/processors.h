#pragma once

namespace decurly {

/// The processors this process may run on; at least 1.
unsigned processors_available();

}  // namespace decurly
