/*
 * Builds one settings record by querying the platform item by item, with an English fallback ready
 * for each text. Texts other than the date picture are stored as they come. Numbers are parsed
 * first and then steer choices: the calendar type, together with the locale's language, decides
 * how the date picture is rewritten, and three time items are assembled into the time picture. The
 * rewriting walks the picture by whole characters, so only single-byte letters count as picture
 * codes.
 */
#include "format_settings.h"

#include "integer_text.h"
#include "text_stepping.h"

namespace popnote {
namespace {

// Large enough for every text item; a longer value fails to read, like any failed query.
constexpr size_t kTextBufferSize = 256;
// A separator is one character and its terminating zero: a longer one fails to read.
constexpr size_t kSeparatorBufferSize = 2;

constexpr uint32_t kLanguageChinese = 0x04;
constexpr uint32_t kLanguageJapanese = 0x11;
constexpr uint32_t kLanguageKorean = 0x12;

constexpr const char* kEnglishShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kEnglishLongMonths[12] = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
constexpr const char* kEnglishShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kEnglishLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};

std::string LocaleText(Platform& platform, LocaleItem item, size_t buffer_size,
                       const char* fallback) {
  return platform.LocaleInfo(item, buffer_size).value_or(fallback);
}

// The fallback also covers a value that was read but that ReadInteger does not accept as a number.
int32_t LocaleNumber(Platform& platform, LocaleItem item, int32_t fallback) {
  const std::optional<std::string> text = platform.LocaleInfo(item, kTextBufferSize);
  if (!text) return fallback;
  return ReadInteger(*text).value_or(fallback);
}

// Relies on the items of one family having consecutive values: offset 2 from the first month name
// is March.
LocaleItem Nth(LocaleItem first, size_t offset) {
  return static_cast<LocaleItem>(static_cast<uint32_t>(first) + offset);
}

// The locale numbers its day names from Monday; the clock numbers its days from Sunday.
LocaleItem DayItem(LocaleItem monday, size_t day_of_week) {
  // Adding 6 steps back one day without going below zero: Sunday, 0, becomes 6, the last item, and
  // Monday, 1, becomes 0.
  return Nth(monday, (day_of_week + 6) % 7);
}

// An upper-case ASCII letter lies 0x20 below its lower-case form, so `lower_case` must be given in
// lower case: 'y' is 0x79 and 'Y' is 0x59.
bool IsLetter(char byte, char lower_case) {
  return byte == lower_case || byte == lower_case - 0x20;
}

bool StartsWithLetters(const std::string& text, size_t at, char lower_case, size_t count) {
  // `at` must not exceed the text's size, or this unsigned subtraction wraps to a huge number and
  // the loop reads past the end.
  if (text.size() - at < count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!IsLetter(text[at + i], lower_case)) return false;
  }
  return true;
}

// Each "y" becomes one "e", so the year keeps its width, while a pair of "g" grows to three: "gg
// yy/mm/dd" gives "ggg ee/mm/dd". A lone "g" and all other characters are copied unchanged.
std::string WriteEraYears(const std::string& picture, Platform& platform) {
  std::string result;
  size_t at = 0;
  while (at < picture.size()) {
    const size_t length = CharLengthAt(picture, at, platform);
    if (length > 1) {
      result.append(picture, at, length);
    } else if (StartsWithLetters(picture, at, 'g', 2)) {
      result += "ggg";
      // The step at the end of the loop adds `length`, which is 1 here, so only the remaining
      // matched letters are skipped: one more for a pair, three more for "yyyy".
      at += 1;
    } else if (StartsWithLetters(picture, at, 'y', 4)) {
      result += "eeee";
      at += 3;
    } else if (StartsWithLetters(picture, at, 'y', 2)) {
      result += "ee";
      at += 1;
    } else if (IsLetter(picture[at], 'y')) {
      result += 'e';
    } else {
      result += picture[at];
    }
    at += length;
  }
  return result;
}

// Whole characters are kept: a trail byte that happens to be a "g" is not an era letter.
std::string RemoveEraNames(const std::string& picture, Platform& platform) {
  std::string result;
  size_t at = 0;
  while (at < picture.size()) {
    const size_t length = CharLengthAt(picture, at, platform);
    // Only the letters go; blanks and separators around them stay, so "gg yy/mm" becomes " yy/mm".
    if (length > 1 || !IsLetter(picture[at], 'g')) result.append(picture, at, length);
    at += length;
  }
  return result;
}

}  // namespace

std::string LongTimePicture(int32_t hour_leading_zero, int32_t time_format,
                            int32_t marker_position) {
  // With all three numbers 0 the result is "h:mm:ss AMPM"; with 1, 0, 1 it is "AMPM hh:mm:ss". Any
  // non-zero time format leaves the marker out, whatever its position says.
  std::string picture = hour_leading_zero == 0 ? "h" : "hh";
  picture += ":mm:ss";
  if (time_format == 0) {
    if (marker_position == 0) {
      picture += " AMPM";
    } else {
      picture.insert(0, "AMPM ");
    }
  }
  return picture;
}

std::string ApplyCalendar(const std::string& picture, int32_t calendar_type, uint32_t locale_id,
                          Platform& platform) {
  // Tested before the language, so a Japanese locale on an era calendar gets its era written
  // rather than removed.
  if (calendar_type >= 3 && calendar_type <= 5) return WriteEraYears(picture, platform);
  // The low ten bits of a Windows locale identifier hold the primary language and the bits above
  // them the regional variant: 0x0804 and 0x0404 both give 0x04.
  const uint32_t primary_language = locale_id & 0x3FF;
  if (primary_language == kLanguageChinese || primary_language == kLanguageJapanese ||
      primary_language == kLanguageKorean) {
    return RemoveEraNames(picture, platform);
  }
  return picture;
}

FormatSettings ReadFormatSettings(Platform& platform) {
  FormatSettings settings;
  settings.date_separator =
      LocaleText(platform, LocaleItem::kDateSeparator, kSeparatorBufferSize, "/");
  settings.time_separator =
      LocaleText(platform, LocaleItem::kTimeSeparator, kSeparatorBufferSize, ":");
  // The fallback calendar type, 1, lies outside 3 to 5, so a failed query never turns years into
  // era years.
  settings.short_date_picture = ApplyCalendar(
      LocaleText(platform, LocaleItem::kShortDate, kTextBufferSize, "m/d/yy"),
      LocaleNumber(platform, LocaleItem::kCalendarType, 1), platform.LocaleId(), platform);
  settings.long_time_picture =
      LongTimePicture(LocaleNumber(platform, LocaleItem::kTimeLeadingZero, 0),
                      LocaleNumber(platform, LocaleItem::kTimeFormat, 0),
                      LocaleNumber(platform, LocaleItem::kTimeMarkerPosition, 0));
  settings.am_text = LocaleText(platform, LocaleItem::kAmText, kTextBufferSize, "am");
  settings.pm_text = LocaleText(platform, LocaleItem::kPmText, kTextBufferSize, "pm");
  for (size_t month = 0; month < 12; ++month) {
    settings.short_month_names[month] =
        LocaleText(platform, Nth(LocaleItem::kAbbrevMonthName1, month), kTextBufferSize,
                   kEnglishShortMonths[month]);
    settings.long_month_names[month] = LocaleText(platform, Nth(LocaleItem::kMonthName1, month),
                                                  kTextBufferSize, kEnglishLongMonths[month]);
  }
  for (size_t day = 0; day < 7; ++day) {
    // The fallback tables start at Sunday like `day` itself, so only the locale item goes through
    // DayItem.
    settings.short_day_names[day] = LocaleText(platform, DayItem(LocaleItem::kAbbrevDayName1, day),
                                               kTextBufferSize, kEnglishShortDays[day]);
    settings.long_day_names[day] = LocaleText(platform, DayItem(LocaleItem::kDayName1, day),
                                              kTextBufferSize, kEnglishLongDays[day]);
  }
  return settings;
}

}  // namespace popnote
