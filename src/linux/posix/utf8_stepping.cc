#include "posix/utf8_stepping.h"

namespace popnote {
namespace {

// The length of the sequence that `lead` starts, and the range its second byte must lie
// in; the range rules out overlong forms, surrogates and code points above U+10FFFF.
struct SequenceRule {
  int length;
  unsigned char second_low;
  unsigned char second_high;
};

SequenceRule RuleFor(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {1, 0, 0};
}

bool IsContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

}  // namespace

const char* NextUtf8Char(const char* position) {
  if (*position == '\0') return position;
  const SequenceRule rule = RuleFor(static_cast<unsigned char>(position[0]));
  if (rule.length == 1) return position + 1;
  // Bytes are read one at a time and the check stops at the first that does not fit, so
  // the terminating zero is never passed.
  const auto second = static_cast<unsigned char>(position[1]);
  if (second < rule.second_low || second > rule.second_high) return position + 1;
  for (int at = 2; at < rule.length; ++at) {
    if (!IsContinuation(static_cast<unsigned char>(position[at]))) return position + 1;
  }
  return position + rule.length;
}

std::string ValidUtf8(const char* text) {
  std::string valid;
  while (*text != '\0') {
    const char* next = NextUtf8Char(text);
    if (next - text == 1 && static_cast<unsigned char>(*text) >= 0x80) {
      valid += "\xEF\xBF\xBD";
    } else {
      valid.append(text, next);
    }
    text = next;
  }
  return valid;
}

}  // namespace popnote
