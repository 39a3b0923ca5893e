#include "core/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace decurly {
namespace {

// Far more than the way out needs: the exception objects, the report's
// few short texts.
constexpr std::size_t kReserveSize = 64 * 1024;

void* reserve = nullptr;

// operator new calls this when malloc fails and tries again once it returns;
// with the handler gone, the next shortage throws std::bad_alloc. Throwing
// needs memory of its own: the C++ runtime's emergency pool for exception
// objects is itself only malloc'd at start-up, and when that failed a throw
// without memory ends the process with std::terminate.
void give_back_the_reserve() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
}

}  // namespace

bool set_memory_aside() {
  reserve = std::malloc(kReserveSize);
  if (reserve == nullptr) return false;
  std::set_new_handler(give_back_the_reserve);
  return true;
}

}  // namespace decurly
