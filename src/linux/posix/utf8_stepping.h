// Stepping through UTF-8 text by whole characters.
#ifndef POPNOTE_UTF8_STEPPING_H_
#define POPNOTE_UTF8_STEPPING_H_

#include <string>

namespace popnote {

// The character after the one at `position`: a whole UTF-8 sequence is one character, and
// so is a byte that starts no valid sequence (a stray continuation byte, an overlong or
// surrogate form, a code point above U+10FFFF, a sequence cut short). `position` itself
// when it points at the terminating zero.
const char* NextUtf8Char(const char* position);

// The zero-ended `text` as valid UTF-8: each byte that starts no character (as above)
// becomes U+FFFD, the replacement character.
std::string ValidUtf8(const char* text);

}  // namespace popnote

#endif  // POPNOTE_UTF8_STEPPING_H_
