#pragma once

#include "console/key_decoder.h"

namespace decurly::testing {

/// The keys of the answer prompt, by name, for the console's tests.
inline const Key kEnter = Key::of(Key::Kind::kEnter);
inline const Key kBackspace = Key::of(Key::Kind::kBackspace);
inline const Key kLeft = Key::of(Key::Kind::kLeft);
inline const Key kEscape = Key::of(Key::Kind::kEscape);
inline const Key kNoCharacter = Key::of(Key::Kind::kNoCharacter);

/// The key of the character `byte`.
inline Key ch(char byte) { return Key::character_key(static_cast<unsigned char>(byte)); }

}  // namespace decurly::testing
