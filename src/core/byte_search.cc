#include "core/byte_search.h"

namespace decurly {

bool byte_shuffles_available() {
#if defined(DECURLY_BYTE_SHUFFLES)
  // decurly is built for every x86-64 processor, which all have SSE2 but
  // not all SSSE3: the functions that shuffle bytes are built for it alone,
  // and chosen here, once, while decurly runs.
  static const bool available = __builtin_cpu_supports("ssse3");
  return available;
#else
  return false;
#endif
}

bool wide_vectors_available() {
#if defined(DECURLY_WIDE_VECTORS)
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

}  // namespace decurly
