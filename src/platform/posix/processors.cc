#include "platform/processors.h"

#include <sched.h>

namespace decurly {

// The affinity mask, not the machine's count: a container or taskset may
// give decurly fewer processors than the machine has.
unsigned processors_available() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace decurly
