// The user's date and time settings, read from the locale once at start-up.
#ifndef POPNOTE_FORMAT_SETTINGS_H_
#define POPNOTE_FORMAT_SETTINGS_H_

#include <array>
#include <cstdint>
#include <string>

#include "platform.h"

namespace popnote {

struct FormatSettings {
  std::string date_separator;  // one byte, or empty
  std::string time_separator;  // one byte, or empty
  std::string short_date_picture;
  std::string long_time_picture;
  std::string am_text;
  std::string pm_text;
  std::array<std::string, 12> short_month_names;  // January first
  std::array<std::string, 12> long_month_names;
  std::array<std::string, 7> short_day_names;  // Sunday first
  std::array<std::string, 7> long_day_names;
};

// Every setting falls back to its default only when the locale query fails; a value that
// is read but empty stays empty.
FormatSettings ReadFormatSettings(Platform& platform);

// The time picture made from the locale's numeric time items: leading zero on the hour,
// 12- or 24-hour clock, and the side of the time on which the AM/PM marker stands.
std::string LongTimePicture(int32_t hour_leading_zero, int32_t time_format,
                            int32_t marker_position);

// The short-date picture as the locale's calendar needs it: the Japanese, Taiwanese and
// Korean era calendars (types 3 to 5) write the year within the era and the era name;
// Chinese, Japanese and Korean locales on any other calendar show no era.
std::string ApplyCalendar(const std::string& picture, int32_t calendar_type, uint32_t locale_id,
                          Platform& platform);

}  // namespace popnote

#endif  // POPNOTE_FORMAT_SETTINGS_H_
