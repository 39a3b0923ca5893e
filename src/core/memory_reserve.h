#pragma once

namespace decurly {

/// Sets a little memory aside for the way out of the run. When an
/// allocation first finds no memory, the reserve is given back before
/// std::bad_alloc is thrown, so that the failure itself can still be
/// thrown, reported as error 7 and the converted lines written out. False
/// when not even the reserve can be had: then nothing could be reported
/// through the usual path either.
bool set_memory_aside();

}  // namespace decurly
