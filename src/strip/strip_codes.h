#pragma once

#include <string>

namespace decurly {

/// Removes every Vellumark code ("{" and one of the 149 codes), pass by pass
/// in vocabulary order, then every "{" still left. Changes `line` in place;
/// it never grows. A line without "{" costs one scan.
void strip_codes(std::string& line);

}  // namespace decurly
