/*
 * Counts the active processors of all groups; the 0 that Windows returns on failure becomes 1.
 */
#include "platform/processors.h"

#include <windows.h>

namespace decurly {

unsigned processors_available() {
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? count : 1;
}

}  // namespace decurly
