/*
 * Checks how locale items become format settings, and what takes their place when a query fails.
 * Tests of ReadFormatSettings fill the fake platform's locale map, where an item left out is a
 * failed query, and compare the resulting fields. The two steps with rules of their own,
 * LongTimePicture and ApplyCalendar, are also called directly with tables of cases, which leaves
 * the reading of items out of the picture. A few tests then go through ReadFormatSettings again to
 * show that the time items, the calendar type and the locale's id reach those steps.
 */
#include "format_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "fake_platform.h"

namespace popnote {
namespace {

// Makes an item from its number, so that loops can reach the month and day names by adding an
// index to the first item of a run.
LocaleItem Item(uint32_t number) { return static_cast<LocaleItem>(number); }

const std::array<std::string, 12> kEnglishShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<std::string, 12> kEnglishLongMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// Days start at Sunday here and in the settings, while the locale's items start at Monday.
const std::array<std::string, 7> kEnglishShortDays = {"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};
const std::array<std::string, 7> kEnglishLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};

TEST(ReadFormatSettingsTest, EveryFailedQueryFallsBack) {
  // The locale map starts out empty, so every query for an item fails.
  FakePlatform platform;
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(settings.date_separator, "/");
  EXPECT_EQ(settings.time_separator, ":");
  EXPECT_EQ(settings.short_date_picture, "m/d/yy");
  // Numeric items that cannot be read count as 0: no leading zero, 12-hour clock, marker
  // after the time.
  EXPECT_EQ(settings.long_time_picture, "h:mm:ss AMPM");
  EXPECT_EQ(settings.am_text, "am");
  EXPECT_EQ(settings.pm_text, "pm");
  EXPECT_EQ(settings.short_month_names, kEnglishShortMonths);
  EXPECT_EQ(settings.long_month_names, kEnglishLongMonths);
  EXPECT_EQ(settings.short_day_names, kEnglishShortDays);
  EXPECT_EQ(settings.long_day_names, kEnglishLongDays);
}

TEST(ReadFormatSettingsTest, ReadsTheLocale) {
  FakePlatform platform;
  platform.locale = {{LocaleItem::kDateSeparator, "."},      {LocaleItem::kTimeSeparator, "-"},
                     {LocaleItem::kShortDate, "dd.MM.yyyy"}, {LocaleItem::kAmText, "vorm."},
                     {LocaleItem::kPmText, "nachm."},        {LocaleItem::kTimeLeadingZero, "1"},
                     {LocaleItem::kTimeFormat, "1"}};
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(settings.date_separator, ".");
  EXPECT_EQ(settings.time_separator, "-");
  EXPECT_EQ(settings.short_date_picture, "dd.MM.yyyy");
  EXPECT_EQ(settings.long_time_picture, "hh:mm:ss");
  EXPECT_EQ(settings.am_text, "vorm.");
  EXPECT_EQ(settings.pm_text, "nachm.");
}

TEST(ReadFormatSettingsTest, EmptyValuesStayEmpty) {
  FakePlatform platform;
  // An empty value is a successful answer and must not be mistaken for a failed query. Only the
  // first month and Sunday (0x30) are given as empty, so the second month still falls back to
  // "February".
  platform.locale = {{LocaleItem::kDateSeparator, ""},
                     {LocaleItem::kTimeSeparator, ""},
                     {LocaleItem::kShortDate, ""},
                     {LocaleItem::kAmText, ""},
                     {LocaleItem::kPmText, ""},
                     {LocaleItem::kMonthName1, ""},
                     {Item(0x30), ""}};
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(settings.date_separator, "");
  EXPECT_EQ(settings.time_separator, "");
  EXPECT_EQ(settings.short_date_picture, "");
  EXPECT_EQ(settings.am_text, "");
  EXPECT_EQ(settings.pm_text, "");
  EXPECT_EQ(settings.long_month_names[0], "");
  EXPECT_EQ(settings.long_day_names[0], "");
  EXPECT_EQ(settings.long_month_names[1], "February");
}

TEST(ReadFormatSettingsTest, SeparatorLongerThanOneByteFallsBack) {
  FakePlatform platform;
  // A separator that is too long is replaced as a whole: "--" gives the default "/", not its own
  // first byte "-".
  platform.locale = {{LocaleItem::kDateSeparator, "--"}, {LocaleItem::kTimeSeparator, " :"}};
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(settings.date_separator, "/");
  EXPECT_EQ(settings.time_separator, ":");
}

TEST(ReadFormatSettingsTest, TextsUpTo255BytesAreRead) {
  FakePlatform platform;
  const std::string longest(255, 'a');
  // With the ending zero the first text takes 256 bytes and is read. The second is one byte longer
  // and gives way to "pm"; it is not cut to 255.
  platform.locale = {{LocaleItem::kAmText, longest}, {LocaleItem::kPmText, longest + "p"}};
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(settings.am_text, longest);
  EXPECT_EQ(settings.pm_text, "pm");
}

TEST(ReadFormatSettingsTest, NamesComeFromTheirOwnItems) {
  FakePlatform platform;
  for (uint32_t month = 0; month < 12; ++month) {
    // The runs lie next to each other: long months take 0x38 to 0x43 and short ones 0x44 to 0x4F.
    // The different prefixes show at once when an index slips from one run into the next.
    platform.locale[Item(0x38 + month)] = "month" + std::to_string(month + 1);
    platform.locale[Item(0x44 + month)] = "mon" + std::to_string(month + 1);
  }
  // The locale counts its days from Monday (1) to Sunday (7).
  for (uint32_t day = 0; day < 7; ++day) {
    // Long day names take 0x2A to 0x30 and short ones 0x31 to 0x37, Monday first in both.
    platform.locale[Item(0x2A + day)] = "day" + std::to_string(day + 1);
    platform.locale[Item(0x31 + day)] = "d" + std::to_string(day + 1);
  }
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(settings.long_month_names[0], "month1");
  EXPECT_EQ(settings.long_month_names[11], "month12");
  EXPECT_EQ(settings.short_month_names[0], "mon1");
  EXPECT_EQ(settings.short_month_names[11], "mon12");
  // Sunday, the locale's seventh day, moves to the front: index 0 comes from 0x30 and index 1 from
  // 0x2A.
  EXPECT_EQ(settings.long_day_names,
            (std::array<std::string, 7>{"day7", "day1", "day2", "day3", "day4", "day5", "day6"}));
  EXPECT_EQ(settings.short_day_names,
            (std::array<std::string, 7>{"d7", "d1", "d2", "d3", "d4", "d5", "d6"}));
}

TEST(ReadFormatSettingsTest, MissingNamesAreEnglish) {
  FakePlatform platform;
  // The fallback works name by name, not list by list. 0x3D is 0x38 + 5 and 0x49 is 0x44 + 5, both
  // June at index 5; 0x30 is Sunday at index 0. The names around them stay English.
  platform.locale = {{Item(0x3D), "Juni"}, {Item(0x30), "Sonntag"}, {Item(0x49), "Jun."}};
  const FormatSettings settings = ReadFormatSettings(platform);
  std::array<std::string, 12> long_months = kEnglishLongMonths;
  long_months[5] = "Juni";
  std::array<std::string, 12> short_months = kEnglishShortMonths;
  short_months[5] = "Jun.";
  std::array<std::string, 7> long_days = kEnglishLongDays;
  long_days[0] = "Sonntag";
  EXPECT_EQ(settings.long_month_names, long_months);
  EXPECT_EQ(settings.short_month_names, short_months);
  EXPECT_EQ(settings.long_day_names, long_days);
  EXPECT_EQ(settings.short_day_names, kEnglishShortDays);
}

struct TimeItemsCase {
  const char* leading_zero;  // nullptr: the query fails
  const char* time_format;
  const char* marker_position;
  std::string picture;
};

// GoogleTest finds this overload through the type's namespace and prints the picture for a failing
// case in place of the struct's raw bytes.
void PrintTo(const TimeItemsCase& items, std::ostream* out) { *out << items.picture; }

class LongTimeItemsTest : public testing::TestWithParam<TimeItemsCase> {};

TEST_P(LongTimeItemsTest, BuildsThePictureFromTheNumericItems) {
  FakePlatform platform;
  // A null pointer leaves the item out of the map, so its query fails; storing an empty text would
  // be a successful answer instead.
  if (GetParam().leading_zero)
    platform.locale[LocaleItem::kTimeLeadingZero] = GetParam().leading_zero;
  if (GetParam().time_format) platform.locale[LocaleItem::kTimeFormat] = GetParam().time_format;
  if (GetParam().marker_position) {
    platform.locale[LocaleItem::kTimeMarkerPosition] = GetParam().marker_position;
  }
  EXPECT_EQ(ReadFormatSettings(platform).long_time_picture, GetParam().picture);
}

// A time format other than 0 means a 24-hour clock, whose picture has no AMPM, so the marker
// position then makes no difference. An item that is missing or not a number counts as 0: a null
// leading zero gives "h", not "hh".
INSTANTIATE_TEST_SUITE_P(
    Locales, LongTimeItemsTest,
    testing::Values(TimeItemsCase{"0", "0", "0", "h:mm:ss AMPM"},
                    TimeItemsCase{"1", "0", "0", "hh:mm:ss AMPM"},
                    TimeItemsCase{"0", "0", "1", "AMPM h:mm:ss"},
                    TimeItemsCase{"1", "1", "1", "hh:mm:ss"},
                    TimeItemsCase{"0", "1", "0", "h:mm:ss"},
                    // Not a number reads as 0; the numbers are read like icon numbers.
                    TimeItemsCase{"x", "yes", "0", "h:mm:ss AMPM"},
                    TimeItemsCase{" 1", "$1", "0x1", "hh:mm:ss"},
                    TimeItemsCase{nullptr, "1", nullptr, "h:mm:ss"}));

// The same three choices as in TimeItemsCase, but already numbers, so that negative values and 2
// can be tried without going through the reading of text.
struct LongTimeCase {
  int32_t leading_zero;
  int32_t time_format;
  int32_t marker_position;
  std::string picture;
};

void PrintTo(const LongTimeCase& items, std::ostream* out) { *out << items.picture; }

class LongTimePictureTest : public testing::TestWithParam<LongTimeCase> {};

TEST_P(LongTimePictureTest, BuildsThePicture) {
  EXPECT_EQ(
      LongTimePicture(GetParam().leading_zero, GetParam().time_format, GetParam().marker_position),
      GetParam().picture);
}

INSTANTIATE_TEST_SUITE_P(
    Items, LongTimePictureTest,
    testing::Values(LongTimeCase{0, 0, 0, "h:mm:ss AMPM"}, LongTimeCase{1, 0, 0, "hh:mm:ss AMPM"},
                    LongTimeCase{0, 0, 1, "AMPM h:mm:ss"}, LongTimeCase{1, 0, 1, "AMPM hh:mm:ss"},
                    LongTimeCase{0, 1, 0, "h:mm:ss"}, LongTimeCase{1, 1, 1, "hh:mm:ss"},
                    // Any value other than 0 counts like 1.
                    LongTimeCase{2, 0, -1, "AMPM hh:mm:ss"}, LongTimeCase{-1, 2, 0, "hh:mm:ss"}));

// One call of ApplyCalendar and its result. The name becomes part of the test's name, so it must
// be unique within its table and hold only letters and digits.
struct CalendarCase {
  const char* name;
  std::string picture;
  int32_t calendar_type;
  uint32_t locale_id;
  std::string rewritten;
  bool shift_jis = false;  // whether the code page has double-byte characters
};

void PrintTo(const CalendarCase& calendar_case, std::ostream* out) { *out << calendar_case.name; }

class ApplyCalendarTest : public testing::TestWithParam<CalendarCase> {};

TEST_P(ApplyCalendarTest, RewritesThePicture) {
  FakePlatform platform;
  // The lead-byte rule has to be set before the call, because it decides whether a "g" or "y"
  // after 0x82 is a letter of the picture or half of a character.
  if (GetParam().shift_jis) platform.is_lead_byte = IsShiftJisLeadByte;
  EXPECT_EQ(
      ApplyCalendar(GetParam().picture, GetParam().calendar_type, GetParam().locale_id, platform),
      GetParam().rewritten);
}

// The low ten bits hold the primary language: 0x0411 & 0x3FF is 0x11.
constexpr uint32_t kJapanese = 0x0411;
constexpr uint32_t kEnglish = 0x0409;

// Types 3, 4 and 5 rewrite the picture whatever the locale: "gg" becomes "ggg", and "yyyy", "yy"
// and "y" become as many e's. Matches are taken from the left, longest first, so "yyyyy" is "yyyy"
// and "y", and "ggg" is "gg" and a lone "g" that stays, giving "gggg". The last result is joined
// from two strings because "e" is a hex digit and "\x82ee" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    EraCalendars, ApplyCalendarTest,
    testing::Values(
        CalendarCase{"JapaneseEra", "gg y/M/d", 3, kJapanese, "ggg e/M/d"},
        CalendarCase{"TaiwanEra", "yyyy/MM/dd", 4, 0x0404, "eeee/MM/dd"},
        CalendarCase{"KoreanEra", "gg yy-MM-dd", 5, 0x0412, "ggg ee-MM-dd"},
        CalendarCase{"AnyLocale", "d.M.yy", 3, kEnglish, "d.M.ee"},
        CalendarCase{"AnyCase", "GG YYYY Yy yY Y", 3, kJapanese, "ggg eeee ee ee e"},
        CalendarCase{"LeftToRight", "yyy yyyyy ggg g", 3, kJapanese, "eee eeeee gggg g"},
        CalendarCase{"AtTheEnd", "d.M.yyyy gg", 3, kJapanese, "d.M.eeee ggg"},
        // 0x82 0x67 and 0x82 0x79 are whole characters whose second bytes are "g" and "y".
        CalendarCase{"DoubleByteTrailG", "\x82gg", 3, kJapanese, "\x82gg", true},
        CalendarCase{"DoubleByteTrailY", "\x82yyy", 3, kJapanese, "\x82yee", true},
        CalendarCase{"DoubleByteBetween", "y\x82yy", 3, kJapanese, "e\x82ye", true},
        // Without double-byte characters 0x82 is a character of its own.
        CalendarCase{"SingleByteCodePage", "\x82yy", 3, kJapanese, std::string("\x82") + "ee"}),
    [](const testing::TestParamInfo<CalendarCase>& info) { return std::string(info.param.name); });

// Outside the era calendars, Japanese, Chinese and Korean locales lose every "g" of either case,
// while the y's and the blanks around stay: "gg yyyy/MM/dd" keeps its leading blank. Other
// languages keep the picture as it is. Bits above the low ten do not count, so 0x0C04 is Chinese
// (0x04) and 0x00010411 Japanese (0x11). In "\x82gg" the first "g" is a trail byte and stays; only
// the second is dropped.
INSTANTIATE_TEST_SUITE_P(
    OtherCalendars, ApplyCalendarTest,
    testing::Values(CalendarCase{"JapaneseDropsEra", "gg yyyy/MM/dd", 1, kJapanese, " yyyy/MM/dd"},
                    CalendarCase{"ChineseDropsEra", "Gyyyy-M-d g", 1, 0x0804, "yyyy-M-d "},
                    CalendarCase{"KoreanDropsEra", "ggyy", 2, 0x0412, "yy"},
                    CalendarCase{"SublanguageDoesNotMatter", "g y", 1, 0x0C04, " y"},
                    CalendarCase{"SortOrderDoesNotMatter", "g y", 1, 0x00010411, " y"},
                    CalendarCase{"DoubleByteTrailGStays", "\x82gg", 1, kJapanese, "\x82g", true},
                    CalendarCase{"EnglishUnchanged", "gg M/d/yyyy", 1, kEnglish, "gg M/d/yyyy"},
                    CalendarCase{"GregorianVariantUnchanged", "gg yy", 6, kEnglish, "gg yy"},
                    CalendarCase{"NoCalendarUnchanged", "gg yy", 0, 0x0407, "gg yy"},
                    // The primary language is the low ten bits: 0x111 is not Japanese.
                    CalendarCase{"NotAPrimaryLanguage", "gg yy", 1, 0x0111, "gg yy"}),
    [](const testing::TestParamInfo<CalendarCase>& info) { return std::string(info.param.name); });

TEST(ReadFormatSettingsTest, RewritesTheShortDateForTheCalendar) {
  FakePlatform platform;
  platform.locale_id = kJapanese;
  platform.locale[LocaleItem::kShortDate] = "gg yy/MM/dd";
  // The type arrives as text and the language from LocaleId; both must reach the rewriting, here
  // "gg" to "ggg" and "yy" to "ee".
  platform.locale[LocaleItem::kCalendarType] = "3";
  EXPECT_EQ(ReadFormatSettings(platform).short_date_picture, "ggg ee/MM/dd");
}

TEST(ReadFormatSettingsTest, UnreadableCalendarTypeIsGregorian) {
  FakePlatform platform;
  platform.locale_id = kJapanese;
  platform.locale[LocaleItem::kShortDate] = "gg yy/MM/dd";
  // An unreadable type counts as 1, not as 0 like the time items, so the Japanese locale drops its
  // era. The picture begins with the blank that followed "gg".
  EXPECT_EQ(ReadFormatSettings(platform).short_date_picture, " yy/MM/dd");
  // A type that is present but not a number takes the same default as a missing one.
  platform.locale[LocaleItem::kCalendarType] = "three";
  EXPECT_EQ(ReadFormatSettings(platform).short_date_picture, " yy/MM/dd");
}

}  // namespace
}  // namespace popnote
