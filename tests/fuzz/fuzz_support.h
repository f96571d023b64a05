// Shared pieces of the fuzz targets: checking a property, and the double-byte rule the
// fake platform steps by.
#ifndef POPNOTE_TESTS_FUZZ_FUZZ_SUPPORT_H_
#define POPNOTE_TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <fuzzer/FuzzedDataProvider.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "fake_platform.h"

namespace popnote {

// A property that does not hold ends the run like a crash, so libFuzzer saves the input.
#define FUZZ_CHECK(condition)                                                     \
  do {                                                                            \
    if (!(condition)) ::popnote::FuzzCheckFailed(#condition, __FILE__, __LINE__); \
  } while (false)

[[noreturn]] inline void FuzzCheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
  std::abort();
}

using LeadByteRule = std::function<bool(unsigned char)>;

// Takes a double-byte rule from the end of the input: none (a single-byte code page such
// as 1252), the lead bytes of Shift JIS (932), the range 0x81 to 0xFE of the Chinese and
// Korean code pages (936, 949, 950), or any set of bytes from 0x80 up, one bit for each
// in the next 16 bytes. The system's code pages never make a byte below 0x80 a lead byte.
inline LeadByteRule ConsumeLeadByteRule(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return [](unsigned char) { return false; };
    case 1:
      return IsShiftJisLeadByte;
    case 2:
      return [](unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; };
    default: {
      std::bitset<128> lead_bytes;
      for (size_t bit = 0; bit < 128; bit += 8) {
        const uint8_t bits = input.ConsumeIntegral<uint8_t>();
        for (size_t i = 0; i < 8; ++i) lead_bytes[bit + i] = (bits >> i & 1) != 0;
      }
      return [lead_bytes](unsigned char byte) { return byte >= 0x80 && lead_bytes[byte - 0x80]; };
    }
  }
}

// The length of the character at `text[at]` under `is_lead_byte`, stepped as the fake
// platform steps a zero-ended line: a lead byte takes the next byte with it unless that
// is the end of the text or a zero byte.
inline size_t CharLength(std::string_view text, size_t at, const LeadByteRule& is_lead_byte) {
  const bool pair = is_lead_byte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() &&
                    text[at + 1] != '\0';
  return pair ? 2 : 1;
}

// Whether every lead byte in `text` has its trail byte inside `text`.
inline bool IsWellFormed(std::string_view text, const LeadByteRule& is_lead_byte) {
  for (size_t at = 0; at < text.size(); at += CharLength(text, at, is_lead_byte)) {
    if (is_lead_byte(static_cast<unsigned char>(text[at])) &&
        CharLength(text, at, is_lead_byte) == 1) {
      return false;
    }
  }
  return true;
}

}  // namespace popnote

#endif  // POPNOTE_TESTS_FUZZ_FUZZ_SUPPORT_H_
