#include "integer_text.h"

namespace popnote {
namespace {

int DigitValue(char byte, int base) {
  int value = 99;
  if (byte >= '0' && byte <= '9') value = byte - '0';
  if (byte >= 'a' && byte <= 'f') value = byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') value = byte - 'A' + 10;
  return value < base ? value : -1;
}

bool IsLetterX(char byte) { return byte == 'x' || byte == 'X'; }

// Returns the length of the hexadecimal prefix at the start of `text`, 0 if there is none.
size_t HexPrefixLength(std::string_view text) {
  if (!text.empty() && (text[0] == '$' || IsLetterX(text[0]))) return 1;
  if (text.size() >= 2 && text[0] == '0' && IsLetterX(text[1])) return 2;
  return 0;
}

std::optional<uint32_t> ReadHexDigits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint32_t pattern = 0;
  int significant = 0;
  for (char byte : digits) {
    const int digit = DigitValue(byte, 16);
    if (digit < 0) return std::nullopt;
    if (pattern != 0 || digit != 0) ++significant;
    if (significant > 8) return std::nullopt;
    pattern = pattern << 4 | static_cast<uint32_t>(digit);
  }
  return pattern;
}

// The magnitude of a decimal number, which may reach 2^31 for the most negative value.
std::optional<uint32_t> ReadDecimalDigits(std::string_view digits, bool negative) {
  if (digits.empty()) return std::nullopt;
  const uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  uint64_t magnitude = 0;
  for (char byte : digits) {
    const int digit = DigitValue(byte, 10);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<uint64_t>(digit);
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<uint32_t>(magnitude);
}

}  // namespace

std::optional<int32_t> ReadInteger(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  const size_t prefix = HexPrefixLength(text);
  const std::optional<uint32_t> bits =
      prefix != 0 ? ReadHexDigits(text.substr(prefix)) : ReadDecimalDigits(text, negative);
  if (!bits) return std::nullopt;
  // Negation and the signed reading wrap around in 32 bits, as the hexadecimal form asks.
  const uint32_t value = negative ? 0u - *bits : *bits;
  return static_cast<int32_t>(value);
}

}  // namespace popnote
