// Reading the icon number, on any text.
//
// Input: the text itself, zero bytes included.
//
// Property: ReadInteger agrees with a reference that matches the whole text against the
// number's grammar first and only then computes the value in 128-bit arithmetic, where
// nothing overflows, before taking the range check (decimal) or the 32-bit pattern
// (hexadecimal). The icon number and the style follow from the same reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "icon_style.h"
#include "integer_text.h"

namespace popnote {
namespace {

bool IsDecimalDigit(char byte) { return byte >= '0' && byte <= '9'; }

bool IsHexDigit(char byte) {
  return IsDecimalDigit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

__int128 DigitsValue(std::string_view digits, int base) {
  __int128 value = 0;
  for (char byte : digits) {
    const int digit = IsDecimalDigit(byte)           ? byte - '0'
                      : (byte >= 'a' && byte <= 'f') ? byte - 'a' + 10
                                                     : byte - 'A' + 10;
    value = value * base + digit;
  }
  return value;
}

std::optional<int32_t> ReferenceReading(std::string_view text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(start);
  const bool negative = rest[0] == '-';
  if (rest[0] == '-' || rest[0] == '+') rest.remove_prefix(1);

  bool hexadecimal = false;
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    hexadecimal = true;
    rest.remove_prefix(1);
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    hexadecimal = true;
    rest.remove_prefix(2);
  }
  if (rest.empty()) return std::nullopt;
  for (char byte : rest) {
    if (hexadecimal ? !IsHexDigit(byte) : !IsDecimalDigit(byte)) return std::nullopt;
  }

  // Leading zeros carry no value; what is left must be short enough to mean anything.
  const size_t first_significant = rest.find_first_not_of('0');
  const std::string_view significant = first_significant == std::string_view::npos
                                           ? std::string_view()
                                           : rest.substr(first_significant);
  if (significant.size() > (hexadecimal ? 8u : 10u)) return std::nullopt;

  __int128 value = DigitsValue(significant, hexadecimal ? 16 : 10);
  if (negative) value = -value;
  if (!hexadecimal) {
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
  }
  // The 32-bit two's-complement pattern of the value, taken as a signed number.
  constexpr __int128 kWord = __int128{1} << 32;
  __int128 pattern = value % kWord;
  if (pattern < 0) pattern += kWord;
  if (pattern >= kWord / 2) pattern -= kWord;
  return static_cast<int32_t>(pattern);
}

}  // namespace
}  // namespace popnote

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace popnote;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> reading = ReadInteger(text);
  const std::optional<int32_t> expected = ReferenceReading(text);
  FUZZ_CHECK(reading == expected);
  const int32_t icon_number = IconNumber(text);
  FUZZ_CHECK(icon_number == expected.value_or(0));
  FUZZ_CHECK(MessageBoxStyle(icon_number) ==
             ((static_cast<uint32_t>(icon_number) & 0xF0u) | 0x00040000u));
  return 0;
}
