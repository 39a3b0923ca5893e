#pragma once

namespace decurly::palette {

/// The numbers of the 16-colour text palette that decurly's dialogue uses
/// (see `Console::set_foreground_colour`).
inline constexpr int kLightGrey = 7;
inline constexpr int kLightCyan = 11;
inline constexpr int kYellow = 14;
inline constexpr int kBrightWhite = 15;

}  // namespace decurly::palette
