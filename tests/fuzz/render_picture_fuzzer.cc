// Writing the timestamp line with any settings, at any date and time.
//
// Input, taken by FuzzedDataProvider: the double-byte rule; the eight fields of the clock,
// each any 16-bit value; the era texts the system's formatter answers with; then either
// locale items that start-up reads into the settings (numeric items mostly small numbers,
// text items any bytes that fit the query's buffer), or settings made up directly, of any
// length and with zero bytes inside.
//
// Properties:
// - the line never exceeds 256 bytes, and it is the front of the line that an unlimited
//   writer gives, whole when that fits;
// - when the line had to be cut, at most the one byte of a double-byte character that did
//   not fit is left free;
// - when every text the line is made from is well formed (no lead byte without its trail
//   byte), the cut falls between two characters of the whole line, so no lead byte is left
//   dangling at its end. A text that itself ends in a lone lead byte passes it on as it
//   stands, cut or not.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "format_settings.h"
#include "fuzz_support.h"
#include "picture.h"
#include "timestamp.h"

namespace popnote {
namespace {

constexpr size_t kLongestText = 300;

// The numeric items are read as numbers: mostly ones that mean something, sometimes any
// text at all.
std::string ConsumeNumberText(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) return input.ConsumeRandomLengthString(8);
  return std::to_string(input.ConsumeIntegralInRange<int>(-1, 6));
}

void ConsumeLocale(FuzzedDataProvider& input, FakePlatform& platform) {
  platform.locale_id = input.ConsumeIntegral<uint32_t>();
  const LocaleItem numeric_items[] = {LocaleItem::kTimeFormat, LocaleItem::kTimeLeadingZero,
                                      LocaleItem::kTimeMarkerPosition, LocaleItem::kCalendarType};
  for (LocaleItem item : numeric_items) {
    if (input.ConsumeBool()) platform.locale[item] = ConsumeNumberText(input);
  }
  std::vector<LocaleItem> text_items = {LocaleItem::kDateSeparator, LocaleItem::kTimeSeparator,
                                        LocaleItem::kShortDate, LocaleItem::kAmText,
                                        LocaleItem::kPmText};
  for (uint32_t offset = 0; offset < 12; ++offset) {
    text_items.push_back(static_cast<LocaleItem>(0x38 + offset));  // month names
    text_items.push_back(static_cast<LocaleItem>(0x44 + offset));  // abbreviated
  }
  for (uint32_t offset = 0; offset < 7; ++offset) {
    text_items.push_back(static_cast<LocaleItem>(0x2A + offset));  // day names
    text_items.push_back(static_cast<LocaleItem>(0x31 + offset));  // abbreviated
  }
  for (LocaleItem item : text_items) {
    // The system's items end at their first zero byte.
    if (input.ConsumeBool()) {
      platform.locale[item] = input.ConsumeRandomLengthString(kLongestText).c_str();
    }
  }
}

FormatSettings ConsumeSettings(FuzzedDataProvider& input) {
  FormatSettings settings;
  for (std::string* text :
       {&settings.date_separator, &settings.time_separator, &settings.short_date_picture,
        &settings.long_time_picture, &settings.am_text, &settings.pm_text}) {
    *text = input.ConsumeRandomLengthString(kLongestText);
  }
  for (std::string& name : settings.short_month_names) name = input.ConsumeRandomLengthString(40);
  for (std::string& name : settings.long_month_names) name = input.ConsumeRandomLengthString(40);
  for (std::string& name : settings.short_day_names) name = input.ConsumeRandomLengthString(40);
  for (std::string& name : settings.long_day_names) name = input.ConsumeRandomLengthString(40);
  return settings;
}

bool AllWellFormed(const FormatSettings& settings, const FakePlatform& platform) {
  const LeadByteRule& rule = platform.is_lead_byte;
  for (const std::string* text :
       {&settings.date_separator, &settings.time_separator, &settings.short_date_picture,
        &settings.long_time_picture, &settings.am_text, &settings.pm_text}) {
    if (!IsWellFormed(*text, rule)) return false;
  }
  for (const auto* names : {&settings.short_month_names, &settings.long_month_names}) {
    for (const std::string& name : *names) {
      if (!IsWellFormed(name, rule)) return false;
    }
  }
  for (const auto* names : {&settings.short_day_names, &settings.long_day_names}) {
    for (const std::string& name : *names) {
      if (!IsWellFormed(name, rule)) return false;
    }
  }
  for (const auto& [picture, era] : platform.era_texts) {
    if (!IsWellFormed(era, rule)) return false;
  }
  return true;
}

// Whether stepping through `text` from its start by whole characters stops at `at`.
bool IsCharacterBoundary(std::string_view text, size_t at, const LeadByteRule& is_lead_byte) {
  size_t step = 0;
  while (step < at) step += CharLength(text, step, is_lead_byte);
  return step == at;
}

}  // namespace
}  // namespace popnote

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace popnote;
  FuzzedDataProvider input(data, size);
  FakePlatform platform;
  platform.is_lead_byte = ConsumeLeadByteRule(input);
  LocalTime time;
  for (uint16_t* field : {&time.year, &time.month, &time.day_of_week, &time.day, &time.hour,
                          &time.minute, &time.second, &time.milliseconds}) {
    *field = input.ConsumeIntegral<uint16_t>();
  }
  for (const char* era_picture : {"g", "gg", "y", "yy", "yyyy"}) {
    if (input.ConsumeBool()) {
      platform.era_texts[era_picture] = input.ConsumeRandomLengthString(kLongestText).c_str();
    }
  }
  FormatSettings settings;
  if (input.ConsumeBool()) {
    ConsumeLocale(input, platform);
    settings = ReadFormatSettings(platform);
  } else {
    settings = ConsumeSettings(input);
  }

  const std::string line = TimestampText(time, settings, platform);
  FUZZ_CHECK(line.size() <= kTimestampLimit);

  PictureWriter unlimited(time, settings, platform, std::numeric_limits<size_t>::max());
  unlimited.WritePicture(settings.short_date_picture);
  if (time.hour != 0 || time.minute != 0 || time.second != 0) {
    unlimited.Append(" ");
    unlimited.WritePicture(settings.long_time_picture);
  }
  const std::string& whole = unlimited.Text();
  FUZZ_CHECK(whole.compare(0, line.size(), line) == 0);
  if (whole.size() <= kTimestampLimit) {
    FUZZ_CHECK(line.size() == whole.size());
    return 0;
  }
  const LeadByteRule& is_lead_byte = platform.is_lead_byte;
  FUZZ_CHECK(line.size() >= kTimestampLimit - 1);
  if (line.size() < kTimestampLimit) {
    FUZZ_CHECK(is_lead_byte(static_cast<unsigned char>(whole[line.size()])));
  }
  if (AllWellFormed(settings, platform)) {
    FUZZ_CHECK(IsCharacterBoundary(whole, line.size(), is_lead_byte));
  }
  return 0;
}
