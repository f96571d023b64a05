// Stepping through texts by whole characters, so that the two bytes of a double-byte
// character always stay together.
#ifndef POPNOTE_TEXT_STEPPING_H_
#define POPNOTE_TEXT_STEPPING_H_

#include <cstddef>
#include <string_view>

#include "platform.h"

namespace popnote {

// The length in bytes of the character at `text[at]`: 2 for a double-byte character, 1
// otherwise, and never more than what is left of `text`. `text` must be followed by a
// readable byte (a std::string's terminating zero, or more of the same text).
inline size_t CharLengthAt(std::string_view text, size_t at, Platform& platform) {
  const char* position = text.data() + at;
  if (*position == '\0') return 1;
  const size_t length = static_cast<size_t>(platform.NextChar(position) - position);
  const size_t left = text.size() - at;
  if (length < 1) return 1;
  return length < left ? length : left;
}

}  // namespace popnote

#endif  // POPNOTE_TEXT_STEPPING_H_
