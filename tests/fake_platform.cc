/*
 * Answers queries from fields and maps that a test fills in beforehand, and logs clock readings
 * and message boxes so that the test can check their order afterwards.
 */
#include "fake_platform.h"

namespace popnote {

void FakePlatform::UseUnitedStatesEnglish() {
  locale[LocaleItem::kDateSeparator] = "/";
  locale[LocaleItem::kTimeSeparator] = ":";
  locale[LocaleItem::kShortDate] = "M/d/yyyy";
  locale[LocaleItem::kAmText] = "AM";
  locale[LocaleItem::kPmText] = "PM";
  locale[LocaleItem::kTimeLeadingZero] = "0";
  locale[LocaleItem::kTimeFormat] = "0";
  locale[LocaleItem::kTimeMarkerPosition] = "0";
  locale[LocaleItem::kCalendarType] = "1";
}

const char* FakePlatform::NextChar(const char* position) {
  if (*position == '\0') return position;
  // A lead byte just before the ending zero counts as a single character, so a step never jumps
  // over the end of the line.
  if (is_lead_byte(static_cast<unsigned char>(*position)) && position[1] != '\0') {
    return position + 2;
  }
  return position + 1;
}

LocalTime FakePlatform::Now() {
  events.push_back("clock");
  return now;
}

std::optional<std::string> FakePlatform::LocaleInfo(LocaleItem item, size_t buffer_size) {
  const auto found = locale.find(item);
  // The ending zero needs room too: 255 bytes fit a buffer of 256, and 256 bytes do not. A value
  // that is too long fails like a missing item; it is not cut.
  if (found == locale.end() || found->second.size() + 1 > buffer_size) return std::nullopt;
  return found->second;
}

std::optional<std::string> FakePlatform::EraText(const LocalTime&, const char* picture) {
  const auto found = era_texts.find(picture);
  if (found == era_texts.end()) return std::nullopt;
  return found->second;
}

void FakePlatform::ShowMessageBox(const char* text, const char* caption, uint32_t style) {
  events.push_back("box");
  boxes.push_back(Box{text, caption, style});
}

bool IsShiftJisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace popnote
