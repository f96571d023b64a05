#include "posix/locale_posix.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <optional>
#include <string>

#include "format_settings.h"
#include "linux_fake_platform.h"
#include "timestamp.h"

namespace popnote {
namespace {

constexpr LocalTime kSundayMorning = {2024, 6, 0, 9, 9, 4, 5, 0};  // 9 June 2024, 09:04:05

std::string TimestampLine(const LocaleItems& items, const LocalTime& time = kSundayMorning) {
  LinuxFakePlatform platform;
  platform.locale = items;
  return TimestampText(time, ReadFormatSettings(platform), platform);
}

std::optional<std::string> Item(const LocaleItems& items, LocaleItem item) {
  const auto found = items.find(item);
  if (found == items.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> Expected(const char* value) {
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// The nl_langinfo strings of a locale that the mapping reads; the names that a row does
// not give are question marks.
struct Formats {
  const char* date;          // D_FMT
  const char* time;          // T_FMT
  const char* time_12_hour;  // T_FMT_AMPM
  const char* am;
  const char* pm;
  const char* sunday;
  const char* abbrev_sunday;
  const char* june;
  const char* abbrev_june;
};

PosixTimeLocale MakeLocale(const Formats& formats) {
  PosixTimeLocale locale;
  locale.date_format = formats.date;
  locale.time_format = formats.time;
  locale.time_format_12_hour = formats.time_12_hour;
  locale.am_text = formats.am;
  locale.pm_text = formats.pm;
  locale.day_names.fill("?");
  locale.abbrev_day_names.fill("?");
  locale.month_names.fill("?");
  locale.abbrev_month_names.fill("?");
  locale.day_names[0] = formats.sunday;
  locale.abbrev_day_names[0] = formats.abbrev_sunday;
  locale.month_names[5] = formats.june;
  locale.abbrev_month_names[5] = formats.abbrev_june;
  return locale;
}

// The items the mapping gives; a null item is missing, so that the core's fallback
// applies.
struct Items {
  const char* short_date;
  const char* date_separator;
  const char* time_separator;
  const char* time_format;  // "0" for a 12-hour clock
  const char* leading_zero;
  const char* marker_position;  // "1" when the marker comes before the time
};

struct LocaleCase {
  const char* name;
  Formats formats;
  Items items;
  const char* line;  // the timestamp line of kSundayMorning
};

void PrintTo(const LocaleCase& locale_case, std::ostream* out) { *out << locale_case.name; }

class InstalledLocaleTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(InstalledLocaleTest, GivesTheItemsAndTheLine) {
  const LocaleItems items = MapLocaleItems(MakeLocale(GetParam().formats));
  const Items& expected = GetParam().items;
  EXPECT_EQ(Item(items, LocaleItem::kShortDate), Expected(expected.short_date));
  EXPECT_EQ(Item(items, LocaleItem::kDateSeparator), Expected(expected.date_separator));
  EXPECT_EQ(Item(items, LocaleItem::kTimeSeparator), Expected(expected.time_separator));
  EXPECT_EQ(Item(items, LocaleItem::kTimeFormat), Expected(expected.time_format));
  EXPECT_EQ(Item(items, LocaleItem::kTimeLeadingZero), Expected(expected.leading_zero));
  EXPECT_EQ(Item(items, LocaleItem::kTimeMarkerPosition), Expected(expected.marker_position));
  EXPECT_EQ(Item(items, LocaleItem::kCalendarType), "1");
  EXPECT_EQ(TimestampLine(items), GetParam().line);
}

// D_FMT, T_FMT, T_FMT_AMPM, AM_STR, PM_STR and the names as glibc 2.36 gives them.
INSTANTIATE_TEST_SUITE_P(
    Glibc, InstalledLocaleTest,
    testing::Values(
        LocaleCase{
            "C",
            {"%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM", "Sunday", "Sun", "June", "Jun"},
            {"mm/dd/yy", "/", ":", "1", "1", "0"},
            "06/09/24 09:04:05"},
        LocaleCase{"en_US",
                   {"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM", "Sunday", "Sun", "June", "Jun"},
                   {"mm/dd/yyyy", "/", ":", "0", "1", "0"},
                   "06/09/2024 09:04:05 AM"},
        LocaleCase{"en_GB",
                   {"%d/%m/%y", "%T", "%l:%M:%S %P %Z", "am", "pm", "Sunday", "Sun", "June", "Jun"},
                   {"dd/mm/yy", "/", ":", "1", "1", "0"},
                   "09/06/24 09:04:05"},
        LocaleCase{"de_DE",
                   {"%d.%m.%Y", "%T", "", "", "", "Sonntag", "So", "Juni", "Jun"},
                   {"dd/mm/yyyy", ".", ":", "1", "1", nullptr},
                   "09.06.2024 09:04:05"},
        LocaleCase{"fr_FR",
                   {"%d/%m/%Y", "%T", "", "", "", "dimanche", "dim.", "juin", "juin"},
                   {"dd/mm/yyyy", "/", ":", "1", "1", nullptr},
                   "09/06/2024 09:04:05"},
        LocaleCase{"ru_RU",
                   {"%d.%m.%Y", "%T", "", "", "", "Воскресенье", "Вс", "июня", "июн"},
                   {"dd/mm/yyyy", ".", ":", "1", "1", nullptr},
                   "09.06.2024 09:04:05"},
        // A separator of more than one byte does not fit the separator's buffer: the
        // date's literal text stays in the picture, and the time takes the default ':'.
        LocaleCase{"ja_JP",
                   {"%Y年%m月%d日", "%H時%M分%S秒", "%p%I時%M分%S秒", "午前", "午後", "日曜日",
                    "日", "6月", " 6月"},
                   {"yyyy年mm月dd日", "年", "時", "1", "1", "1"},
                   "2024年06月09日 09:04:05"},
        LocaleCase{"ko_KR",
                   {"%Y년 %m월 %d일", "%H시 %M분 %S초", "%p %I시 %M분 %S초", "오전", "오후",
                    "일요일", "일", "6월", " 6월"},
                   {"yyyy년 mm월 dd일", "년 ", "시 ", "1", "1", "1"},
                   "2024년 06월 09일 09:04:05"},
        LocaleCase{"zh_CN",
                   {"%Y年%m月%d日", "%H时%M分%S秒", "%p %I时%M分%S秒", "上午", "下午", "星期日",
                    "日", "六月", "6月"},
                   {"yyyy年mm月dd日", "年", "时", "1", "1", "1"},
                   "2024年06月09日 09:04:05"},
        // A 12-hour clock with the marker before the time, and a day name in the date.
        LocaleCase{"zh_HK",
                   {"%Y年%m月%d日 %A", "%p %I時%M分%S秒 %Z", "%p %I:%M:%S", "上午", "下午",
                    "星期日", "日", "六月", "6月"},
                   {"yyyy年mm月dd日 dddd", "年", "時", "0", "1", "1"},
                   "2024年06月09日 星期日 上午 09:04:05"},
        // Right to left; names in the date, and the hour without its zero.
        LocaleCase{"ar_SA",
                   {"%A %e %B %Y", "%k:%M:%S", "%k:%M:%S", "", "", "الأحد", "ح", "يونيو", "يونيو"},
                   {"dddd/d/mmmm/yyyy", " ", ":", "1", "0", nullptr},
                   "الأحد 9 يونيو 2024 9:04:05"},
        LocaleCase{"ar_EG",
                   {"%d %b, %Y", "%Z %I:%M:%S %p", "%Z %I:%M:%S %p", "ص", "م", "الأحد", "ح",
                    "يونيو", "يون"},
                   {"dd/mmm, yyyy", " ", ":", "0", "1", "0"},
                   "09 يون, 2024 09:04:05 ص"},
        LocaleCase{"so_SO",
                   {"%d/%m/%Y", "%l:%M:%S %p", "%l:%M:%S %p", "subaxnimo", "galabnimo", "Axad",
                    "Axd", "Lix", "Lix"},
                   {"dd/mm/yyyy", "/", ":", "0", "0", "0"},
                   "09/06/2024 9:04:05 subaxnimo"},
        LocaleCase{
            "ca_ES",
            {"%-d/%-m/%y", "%T", "", "a. m.", "p. m.", "diumenge", "dg.", "de juny", "de juny"},
            {"d/m/yy", "/", ":", "1", "1", nullptr},
            "9/6/24 09:04:05"},
        LocaleCase{"nb_NO",
                   {"%d. %b %Y", "kl. %H.%M %z", "", "", "", "søndag", "sø.", "juni", "juni"},
                   {"dd. mmm yyyy", ". ", ".", "1", "1", nullptr},
                   "09. juni 2024 09.04.05"},
        // Letters in the literal text are quoted, so that they are not read as tokens.
        LocaleCase{"eu_ES",
                   {"%a, %Y.eko %bren %da", "%T", "", "", "", "igandea", "ig.", "ekaina", "eka"},
                   {"ddd, yyyy\".eko \"mmm\"ren \"dd\"a\"", ", ", ":", "1", "1", nullptr},
                   "ig., 2024.eko ekaren 09a 09:04:05"},
        // The Buddhist era's year has no picture token: the core's default picture
        // applies, with the default separator.
        LocaleCase{
            "th_TH",
            {"%d/%m/%Ey", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM", "อาทิตย์", "อา.", "มิถุนายน", "มิ.ย."},
            {nullptr, nullptr, ":", "1", "1", "0"},
            "6/9/24 09:04:05"},
        // The century and the year in the century, in native digits, are the year in full,
        // written in the picture's digits.
        LocaleCase{"my_MM",
                   {"%OC%Oy %b %Od %A", "%OI:%OM:%OS %p", "%OI:%OM:%OS %p", "နံနက်", "ညနေ", "တနင်္ဂနွေ",
                    "နွေ", "ဇွန်", "ဇွန်"},
                   {"yyyy/mmm/dd/dddd", " ", ":", "0", "1", "0"},
                   "2024 ဇွန် 09 တနင်္ဂနွေ 09:04:05 နံနက်"},
        LocaleCase{"lzh_TW",
                   {"%OC%Oy年%B%Od日", "%OH時%OM分%OS秒", "%p %OI時%OM分%OS秒", "朝", "暮", "週日",
                    "日", "六月", " 六 "},
                   {"yyyy年mmmmdd日", "年", "時", "1", "1", "1"},
                   "2024年六月09日 09:04:05"}));

// Formats that no installed locale has, for the paths that the table does not take.
struct FormatCase {
  const char* name;
  const char* date;
  const char* time;
  const char* time_12_hour;
  const char* line;  // the timestamp line of kSundayMorning
};

void PrintTo(const FormatCase& format_case, std::ostream* out) { *out << format_case.name; }

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, GivesTheLine) {
  const FormatCase& format = GetParam();
  const LocaleItems items = MapLocaleItems(MakeLocale(
      {format.date, format.time, format.time_12_hour, "AM", "PM", "Sunday", "Sun", "June", "Jun"}));
  EXPECT_EQ(TimestampLine(items), format.line);
}

INSTANTIATE_TEST_SUITE_P(
    Unusual, FormatTest,
    testing::Values(
        FormatCase{"EmptyDateTakesTheDefaultPicture", "", "%T", "", "6/9/24 09:04:05"},
        // The separator of a format that cannot be mapped is not taken either.
        FormatCase{"UnknownConversionTakesTheDefaultPicture", "%d.%m.%Y %Z", "%T", "",
                   "6/9/24 09:04:05"},
        FormatCase{"CenturyAndYearAreTheFullYear", "%d.%m.%C%y", "%T", "", "09.06.2024 09:04:05"},
        FormatCase{"CenturyAloneTakesTheDefaultPicture", "%d.%m.%C", "%T", "", "6/9/24 09:04:05"},
        // %EC is the era's name and %Ey the year in the era: not the Gregorian year.
        FormatCase{"EraNameAndYearTakeTheDefaultPicture", "%d.%m.%EC%Ey", "%T", "",
                   "6/9/24 09:04:05"},
        FormatCase{"CenturyAndEraYearTakeTheDefaultPicture", "%d.%m.%C%Ey", "%T", "",
                   "6/9/24 09:04:05"},
        FormatCase{"QuotesInLiteralText", "%Y \"%m\" 'd' %d", "%T", "",
                   "2024 \"06\" 'd' 09 09:04:05"},
        FormatCase{"SeparatorThatIsALetter", "%dx%mx%Y", "%T", "", "09x06x2024 09:04:05"},
        FormatCase{"PercentSigns", "%d%%%m%", "%T", "", "09%06% 09:04:05"},
        FormatCase{"IsoDateAndClockLetters", "%F", "%R", "", "2024-06-09 09:04:05"},
        FormatCase{"DateLetterD", "%D", "%H%M%S", "", "06/09/24 090405"},
        FormatCase{"TwelveHourWithoutItsOwnFormat", "%D", "%r", "", "06/09/24 09:04:05 AM"},
        FormatCase{"HourWithoutPadding", "%D", "%-I:%M:%S %p", "", "06/09/24 9:04:05 AM"},
        FormatCase{"HourPaddedWithZero", "%D", "%0k:%M:%S", "", "06/09/24 09:04:05"},
        // No hour: the core's default clock, 12-hour without a zero, marker after.
        FormatCase{"NoHour", "%D", "%M:%S", "", "06/09/24 9:04:05 AM"},
        // A 12-hour time format gives the marker's side, whatever the 12-hour format says.
        FormatCase{"MarkerBeforeInTheTimeFormat", "%D", "%p %I:%M:%S", "%I:%M:%S %p",
                   "06/09/24 AM 09:04:05"},
        FormatCase{"MarkerAfterInTheTimeFormat", "%D", "%I:%M:%S %p", "%p %I:%M:%S",
                   "06/09/24 09:04:05 AM"},
        FormatCase{"NamesUpperCaseFlagIgnored", "%^a %e %^b", "%T", "", "Sun 9 Jun 09:04:05"},
        FormatCase{"MonthNameAsH", "%d %h %Y", "%T", "", "09 Jun 2024 09:04:05"},
        FormatCase{"DayPaddedWithZero", "%0e.%m.%Y", "%T", "", "09.06.2024 09:04:05"},
        // A blank for padding, which a picture cannot write, gives no padding.
        FormatCase{"BlankPaddingFlag", "%_d/%_m/%Y", "%_H:%M:%S", "", "9/6/2024 9:04:05"},
        // The last of several flags counts, as in strftime; a width is not kept.
        FormatCase{"SeveralFlags", "%0-d.%m.%Y", "%T", "", "9.06.2024 09:04:05"},
        FormatCase{"WidthIsIgnored", "%10d.%9m.%Y", "%T", "", "09.06.2024 09:04:05"},
        FormatCase{"TwelveHourFormatOfItself", "%D", "%r", "%r", "06/09/24 09:04:05 AM"},
        // Text after the last conversion separates nothing.
        FormatCase{"TextAfterTheLastHour", "%D", "%Hh", "", "06/09/24 09:04:05"},
        // A marker beside a 24-hour hour gives no side for a 12-hour clock.
        FormatCase{"MarkerWithoutATwelveHourHour", "%D", "%M:%S", "%p %H:%M:%S",
                   "06/09/24 9:04:05 AM"},
        // Text that the picture would read as tokens, separators or quotes is quoted.
        FormatCase{"LettersOfBothCases", "%d z%m AAA%Y Z", "%T", "", "09 z06 AAA2024 Z 09:04:05"},
        FormatCase{"SlashThatIsNoSeparator", "%d.%m/%Y", "%T", "", "09.06/2024 09:04:05"},
        FormatCase{"ColonInTheDate", "%d.%m:%Y", "%H.%M.%S", "", "09.06:2024 09.04.05"},
        FormatCase{"SingleQuoteInTheDate", "%d.%m'%Y", "%T", "", "09.06'2024 09:04:05"},
        FormatCase{"TextBetweenDoubleQuotes", "%d \"ab\" %m", "%T", "", "09 \"ab\" 06 09:04:05"}));

TEST(LocaleNamesTest, DaysCountFromSundayAndMonthsFromJanuary) {
  PosixTimeLocale locale =
      MakeLocale({"%A %a %B %b", "%T", "", "", "", "Sonntag", "So", "Juni", "Jun"});
  locale.day_names[1] = "Montag";
  locale.day_names[6] = "Samstag";
  locale.month_names[0] = "Januar";
  locale.abbrev_month_names[11] = "Dez";
  const LocaleItems items = MapLocaleItems(locale);
  EXPECT_EQ(Item(items, LocaleItem::kDayName1), "Montag");
  EXPECT_EQ(Item(items, static_cast<LocaleItem>(0x2F)), "Samstag");
  EXPECT_EQ(Item(items, static_cast<LocaleItem>(0x30)), "Sonntag");
  EXPECT_EQ(Item(items, static_cast<LocaleItem>(0x37)), "So");
  EXPECT_EQ(Item(items, LocaleItem::kMonthName1), "Januar");
  EXPECT_EQ(Item(items, static_cast<LocaleItem>(0x4F)), "Dez");
  EXPECT_EQ(TimestampLine(items), "Sonntag So Juni Jun 09:04:05");
}

TEST(LocaleNamesTest, EmptyTextsFallBackToTheDefaults) {
  const LocaleItems items =
      MapLocaleItems(MakeLocale({"%A %B", "%I:%M:%S %p", "", "", "", "", "", "", ""}));
  EXPECT_EQ(Item(items, LocaleItem::kAmText), std::nullopt);
  EXPECT_EQ(TimestampLine(items), "Sunday June 09:04:05 am");
}

// The timestamp is cut at 256 bytes; a name of two-byte characters is never split.
TEST(LocaleNamesTest, CutNeverSplitsACharacter) {
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "ä";
  const LocaleItems items = MapLocaleItems(
      MakeLocale({"%e %B %B", "%T", "", "", "", "Sunday", "Sun", long_name.c_str(), "Jun"}));
  const std::string line = TimestampLine(items);
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line.substr(line.size() - 2), "ä");
}

// What ReadPosixTimeLocale gives for an installed locale: every string in UTF-8, whatever
// the codeset of the locale.
struct ReadCase {
  const char* name;
  Formats formats;
  const char* abbrev_saturday;
  const char* abbrev_december;
};

void PrintTo(const ReadCase& read_case, std::ostream* out) { *out << read_case.name; }

class ReadPosixTimeLocaleTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadPosixTimeLocaleTest, GivesTheStringsInUtf8) {
  const PosixTimeLocale locale = ReadPosixTimeLocale(GetParam().name);
  const Formats& formats = GetParam().formats;
  EXPECT_EQ(locale.date_format, formats.date);
  EXPECT_EQ(locale.time_format, formats.time);
  EXPECT_EQ(locale.time_format_12_hour, formats.time_12_hour);
  EXPECT_EQ(locale.am_text, formats.am);
  EXPECT_EQ(locale.pm_text, formats.pm);
  EXPECT_EQ(locale.day_names[0], formats.sunday);
  EXPECT_EQ(locale.abbrev_day_names[0], formats.abbrev_sunday);
  EXPECT_EQ(locale.abbrev_day_names[6], GetParam().abbrev_saturday);
  EXPECT_EQ(locale.month_names[5], formats.june);
  EXPECT_EQ(locale.abbrev_month_names[5], formats.abbrev_june);
  EXPECT_EQ(locale.abbrev_month_names[11], GetParam().abbrev_december);
}

// The locales of glibc 2.36, as `locale -a` names them, and their codesets.
INSTANTIATE_TEST_SUITE_P(
    Installed, ReadPosixTimeLocaleTest,
    testing::Values(
        ReadCase{"ja_JP.eucjp",  // EUC-JP
                 {"%Y年%m月%d日", "%H時%M分%S秒", "%p%I時%M分%S秒", "午前", "午後", "日曜日", "日",
                  "6月", " 6月"},
                 "土",
                 "12月"},
        ReadCase{"zh_CN",  // GB2312
                 {"%Y年%m月%d日", "%H时%M分%S秒", "%p %I时%M分%S秒", "上午", "下午", "星期日", "日",
                  "六月", "6月"},
                 "六",
                 "12月"},
        ReadCase{"ar_SA",  // ISO-8859-6
                 {"%A %e %B %Y", "%k:%M:%S", "%k:%M:%S", "", "", "الأحد", "ح", "يونيو", "يونيو"},
                 "س",
                 "ديسمبر"},
        ReadCase{"el_GR",  // ISO-8859-7
                 {"%d/%m/%Y", "%r", "%I:%M:%S %p", "πμ", "μμ", "Κυριακή", "Κυρ", "Ιουνίου", "Ιουν"},
                 "Σαβ",
                 "Δεκ"},
        ReadCase{"no_SUCH.locale", {"", "", "", "", "", "", "", "", ""}, "", ""}));

TEST(ReadPosixTimeLocaleTest, GivesEveryNameInItsPlace) {
  const PosixTimeLocale locale = ReadPosixTimeLocale("en_US.UTF-8");
  EXPECT_EQ(locale.day_names,
            (std::array<std::string, 7>{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday",
                                        "Friday", "Saturday"}));
  EXPECT_EQ(locale.abbrev_day_names,
            (std::array<std::string, 7>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
  EXPECT_EQ(locale.month_names, (std::array<std::string, 12>{
                                    "January", "February", "March", "April", "May", "June", "July",
                                    "August", "September", "October", "November", "December"}));
  EXPECT_EQ(locale.abbrev_month_names,
            (std::array<std::string, 12>{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
                                         "Sep", "Oct", "Nov", "Dec"}));
}

// popnote sets only LC_TIME; LC_CTYPE, and with it the codeset that nl_langinfo would
// report, stays "C".
TEST(ReadPosixTimeLocaleTest, ReadsTheLocaleThatLcTimeIsSetTo) {
  ASSERT_NE(setlocale(LC_TIME, "ja_JP.eucjp"), nullptr);
  const PosixTimeLocale locale = ReadPosixTimeLocale();
  setlocale(LC_TIME, "C");
  EXPECT_EQ(locale.date_format, "%Y年%m月%d日");
  EXPECT_EQ(locale.pm_text, "午後");
}

struct ConversionCase {
  const char* name;
  std::string text;
  const char* codeset;
  std::string utf8;  // empty when the text cannot be converted
};

void PrintTo(const ConversionCase& conversion_case, std::ostream* out) {
  *out << conversion_case.name;
}

class TextInUtf8Test : public testing::TestWithParam<ConversionCase> {};

TEST_P(TextInUtf8Test, ConvertsOrGivesNothing) {
  EXPECT_EQ(TextInUtf8(GetParam().text, GetParam().codeset), GetParam().utf8);
}

std::string Repeated(const std::string& text, size_t count) {
  std::string repeated;
  for (size_t i = 0; i < count; ++i) repeated += text;
  return repeated;
}

INSTANTIATE_TEST_SUITE_P(
    Codesets, TextInUtf8Test,
    testing::Values(
        ConversionCase{"Utf8", "日本", "UTF-8", "日本"},
        ConversionCase{"EucJp", "\xC7\xAF", "EUC-JP", "年"},
        ConversionCase{"Gb2312", "\xC4\xEA", "GB2312", "年"},
        ConversionCase{"Iso8859_6", "\xC7\xE4\xC3\xCD\xCF", "ISO-8859-6", "الأحد"},
        ConversionCase{"Empty", "", "UTF-8", ""},
        // Longer than the conversion's buffer: converted in parts.
        ConversionCase{"LongText", Repeated("\xE1", 100), "ISO-8859-7", Repeated("α", 100)},
        ConversionCase{"ByteTheCodesetDoesNotHave", "a\xFF", "UTF-8", ""},
        ConversionCase{"ByteAfterALongText", Repeated("\xE1", 100) + "\xFF", "ISO-8859-7", ""},
        ConversionCase{"CharacterCutShort", "\xC7", "EUC-JP", ""},
        ConversionCase{"UnknownCodeset", "a", "NO-SUCH-CODESET", ""}));

TEST(ReadLocaleItemTest, FailsWhenMissingOrTooLongForTheBuffer) {
  const LocaleItems items = {{LocaleItem::kDateSeparator, "."},
                             {LocaleItem::kTimeSeparator, "時"},
                             {LocaleItem::kAmText, ""}};
  EXPECT_EQ(ReadLocaleItem(items, LocaleItem::kDateSeparator, 2), ".");
  EXPECT_EQ(ReadLocaleItem(items, LocaleItem::kTimeSeparator, 2), std::nullopt);
  EXPECT_EQ(ReadLocaleItem(items, LocaleItem::kTimeSeparator, 4), "時");
  EXPECT_EQ(ReadLocaleItem(items, LocaleItem::kAmText, 1), "");
  EXPECT_EQ(ReadLocaleItem(items, LocaleItem::kPmText, 256), std::nullopt);
}

}  // namespace
}  // namespace popnote
