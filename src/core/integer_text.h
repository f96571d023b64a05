// Reading a signed 32-bit integer from text, as the suite writes icon numbers and as the
// locale writes its numeric settings.
#ifndef POPNOTE_INTEGER_TEXT_H_
#define POPNOTE_INTEGER_TEXT_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace popnote {

// Leading spaces, at most one sign, then decimal digits or, after "$", "x" or "0x" (either
// case), at most 8 significant hexadecimal digits, and nothing after them. Decimal values
// must fit in 32 bits; hexadecimal ones are 32-bit patterns and wrap when negated.
// Nothing when the whole text is not such a number.
std::optional<int32_t> ReadInteger(std::string_view text);

}  // namespace popnote

#endif  // POPNOTE_INTEGER_TEXT_H_
