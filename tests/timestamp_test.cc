/*
 * Checks how a clock time becomes a line of text, from the locale entries of a fake platform
 * through ReadFormatSettings to TimestampText, and how single pictures are rendered by
 * PictureWriter. The tests set up the platform first, because the settings are built from it, and
 * then pass both on to the rendering. Tables of cases cover the tokens, the choice between 12-hour
 * and 24-hour clock, and the year forms. The later tests change the settings or the platform
 * directly and cover names, era tokens, double-byte characters and the cut at 256 bytes.
 */
#include "timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "fake_platform.h"
#include "format_settings.h"
#include "picture.h"

namespace popnote {
namespace {

// Sunday, 9 June 2024.
LocalTime At(uint16_t hour, uint16_t minute, uint16_t second, uint16_t milliseconds = 0) {
  // The weekday stands between month and day and counts from Sunday as 0, so the 0 here has to
  // agree with the date.
  return LocalTime{2024, 6, 0, 9, hour, minute, second, milliseconds};
}

// Shift JIS characters; several have a second byte that is a picture letter.
const std::string kYearSign = "\x94\x4e";  // second byte "N"
const std::string kMonthSign = "\x8c\x8e";
const std::string kDaySign = "\x93\xfa";
const std::string kTrailA = "\x82\x61";  // second byte "a"
const std::string kTrailD = "\x82\x64";  // second byte "d"
const std::string kTrailH = "\x82\x68";  // second byte "h"
const std::string kSpace = "\x81\x40";   // the ideographic space

struct TimestampCase {
  LocalTime time;
  std::string text;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. The expected text is enough to identify a failing case.
void PrintTo(const TimestampCase& timestamp_case, std::ostream* out) {
  *out << timestamp_case.text;
}

class UnitedStatesTimestampTest : public testing::TestWithParam<TimestampCase> {};

TEST_P(UnitedStatesTimestampTest, WritesDateAndTime) {
  FakePlatform platform;
  platform.UseUnitedStatesEnglish();
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(TimestampText(GetParam().time, settings, platform), GetParam().text);
}

// Hours 0 and 12 are both written as 12, with AM and PM telling them apart. Milliseconds are
// dropped, not rounded: 11:59:59.999 stays 11:59:59. They also don't count when midnight is
// recognised, while 0:00:01 and 0:01:00 do get a time.
INSTANTIATE_TEST_SUITE_P(
    Times, UnitedStatesTimestampTest,
    testing::Values(TimestampCase{At(15, 4, 5), "6/9/2024 3:04:05 PM"},
                    TimestampCase{At(0, 0, 1), "6/9/2024 12:00:01 AM"},
                    TimestampCase{At(0, 1, 0), "6/9/2024 12:01:00 AM"},
                    TimestampCase{At(11, 59, 59, 999), "6/9/2024 11:59:59 AM"},
                    TimestampCase{At(12, 0, 0), "6/9/2024 12:00:00 PM"},
                    TimestampCase{At(23, 59, 59), "6/9/2024 11:59:59 PM"},
                    // In the first second after midnight the line holds the date alone.
                    TimestampCase{At(0, 0, 0), "6/9/2024"},
                    TimestampCase{At(0, 0, 0, 999), "6/9/2024"},
                    TimestampCase{{1999, 12, 5, 31, 23, 59, 59, 0}, "12/31/1999 11:59:59 PM"},
                    TimestampCase{{5, 1, 6, 1, 9, 8, 7, 0}, "1/1/0005 9:08:07 AM"}));

// The locale entries are changed before ReadFormatSettings runs, since the settings are made from
// them at that point. Time format "1" selects the 24-hour clock without a marker, and leading zero
// "1" pads the hour, so 7 becomes 07.
TEST(TimestampTextTest, DayMonthYearWith24HourClock) {
  FakePlatform platform;
  platform.UseUnitedStatesEnglish();
  platform.locale[LocaleItem::kShortDate] = "dd/MM/yyyy";
  platform.locale[LocaleItem::kTimeSeparator] = ".";
  platform.locale[LocaleItem::kTimeLeadingZero] = "1";
  platform.locale[LocaleItem::kTimeFormat] = "1";
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(TimestampText(At(15, 4, 5), settings, platform), "09/06/2024 15.04.05");
  EXPECT_EQ(TimestampText(At(7, 8, 9), settings, platform), "09/06/2024 07.08.09");
  EXPECT_EQ(TimestampText(At(0, 0, 0), settings, platform), "09/06/2024");
}

// Position "1" moves the marker between date and time, with a blank on both sides. The hour is
// still a 12-hour one: 15 gives 3 and 0 gives 12.
TEST(TimestampTextTest, MarkerBeforeTheTime) {
  FakePlatform platform;
  platform.UseUnitedStatesEnglish();
  platform.locale[LocaleItem::kTimeMarkerPosition] = "1";
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(TimestampText(At(15, 4, 5), settings, platform), "6/9/2024 PM 3:04:05");
  EXPECT_EQ(TimestampText(At(0, 0, 1), settings, platform), "6/9/2024 AM 12:00:01");
}

// No locale entry is set here, so the texts come from the fallback values: a two-digit year and
// lower-case markers. The year 2005 shows that the short year keeps its zero, 05 and not 5.
TEST(TimestampTextTest, EveryQueryFailing) {
  FakePlatform platform;
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(TimestampText(At(15, 4, 5), settings, platform), "6/9/24 3:04:05 pm");
  LocalTime early_year = At(9, 0, 0);
  early_year.year = 2005;
  EXPECT_EQ(TimestampText(early_year, settings, platform), "6/9/05 9:00:00 am");
}

// The blank belongs to the time part: it is written even with no date before it, and disappears
// together with the time at midnight.
TEST(TimestampTextTest, EmptyDatePictureLeavesTheBlank) {
  FakePlatform platform;
  platform.UseUnitedStatesEnglish();
  platform.locale[LocaleItem::kShortDate] = "";
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(TimestampText(At(15, 4, 5), settings, platform), " 3:04:05 PM");
  EXPECT_EQ(TimestampText(At(0, 0, 0), settings, platform), "");
}

TEST(TimestampTextTest, JapaneseDate) {
  FakePlatform platform;
  platform.is_lead_byte = IsShiftJisLeadByte;
  platform.locale_id = 0x0411;
  // The second byte of the year sign is the letter N, which is a minutes token. Read byte by byte
  // it would put a 4 into the date, so the lead byte test must be in place before rendering.
  platform.locale[LocaleItem::kShortDate] = "yyyy" + kYearSign + "M" + kMonthSign + "d" + kDaySign;
  platform.locale[LocaleItem::kTimeFormat] = "1";
  const FormatSettings settings = ReadFormatSettings(platform);
  EXPECT_EQ(TimestampText(At(15, 4, 5), settings, platform),
            "2024" + kYearSign + "6" + kMonthSign + "9" + kDaySign + " 15:04:05");
}

// Renders single pictures at Sunday, 9 June 2024, 15:04:05.007 with US English settings.
class PictureTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test may change settings_ or platform_
  // without affecting another. The platform must be set up before the settings are read from it.
  PictureTest() {
    platform_.UseUnitedStatesEnglish();
    settings_ = ReadFormatSettings(platform_);
  }

  // Each call uses a new writer, because what a picture has shown so far changes the meaning of
  // later tokens: an hour turns the next m into minutes, and a marker makes later hours 12-hour.
  std::string Render(const std::string& picture, const LocalTime& time) {
    PictureWriter writer(time, settings_, platform_, kTimestampLimit);
    writer.WritePicture(picture);
    return writer.Text();
  }
  // Apart from the hour, the day, month and clock fields have one digit, so padded and unpadded
  // tokens give different texts. The afternoon hour separates the two clocks.
  std::string Render(const std::string& picture) { return Render(picture, At(15, 4, 5, 7)); }

  FakePlatform platform_;
  FormatSettings settings_;
};

struct PictureCase {
  std::string picture;
  std::string text;
};

// The quotes make leading, trailing and lone blanks visible in a failure message.
void PrintTo(const PictureCase& picture_case, std::ostream* out) {
  *out << '"' << picture_case.picture << "\" -> \"" << picture_case.text << '"';
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from PictureTest.
class PictureTokenTest : public PictureTest, public testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTokenTest, RendersTheToken) {
  EXPECT_EQ(Render(GetParam().picture), GetParam().text);
}

// The length of a run picks the form: d is 9, dd is 09, ddd the short name, dddd the long one.
// Runs of m or y beyond the longest form repeat that form, so mmmmm is June and YYYYY is 2024.
// Three y already give four digits.
INSTANTIATE_TEST_SUITE_P(
    Date, PictureTokenTest,
    testing::Values(PictureCase{"d", "9"}, PictureCase{"dd", "09"}, PictureCase{"D", "9"},
                    PictureCase{"ddd", "Sun"}, PictureCase{"dddd", "Sunday"},
                    PictureCase{"DDDD", "Sunday"}, PictureCase{"m", "6"}, PictureCase{"mm", "06"},
                    PictureCase{"M", "6"}, PictureCase{"mmm", "Jun"}, PictureCase{"MMMM", "June"},
                    PictureCase{"mmmmm", "June"}, PictureCase{"y", "24"}, PictureCase{"yy", "24"},
                    PictureCase{"yyy", "2024"}, PictureCase{"yyyy", "2024"},
                    PictureCase{"YYYYY", "2024"}, PictureCase{"aaa", "Sun"},
                    PictureCase{"aaaa", "Sunday"}, PictureCase{"AAAA", "Sunday"},
                    PictureCase{"d/m/y", "9/6/24"}, PictureCase{"dddd, mmmm d", "Sunday, June 9"},
                    // A run is of one byte: letters of another case start a token of their own.
                    PictureCase{"Mm", "66"}, PictureCase{"dD", "99"}, PictureCase{"yY", "2424"},
                    PictureCase{"yyYY", "2424"}));

// With no marker in the picture the hour is on the 24-hour clock. Extra letters don't widen a
// field: nnn and sss stay at two digits, zzzz at three. Milliseconds are padded to the run length,
// so 7 becomes 7, 07 or 007.
INSTANTIATE_TEST_SUITE_P(
    Time, PictureTokenTest,
    testing::Values(PictureCase{"h", "15"}, PictureCase{"hh", "15"}, PictureCase{"n", "4"},
                    PictureCase{"nn", "04"}, PictureCase{"nnn", "04"}, PictureCase{"N", "4"},
                    PictureCase{"s", "5"}, PictureCase{"ss", "05"}, PictureCase{"sss", "05"},
                    PictureCase{"S", "5"}, PictureCase{"H", "15"}, PictureCase{"hH", "1515"},
                    PictureCase{"z", "7"}, PictureCase{"zz", "07"}, PictureCase{"zzz", "007"},
                    PictureCase{"zzzz", "007"}, PictureCase{"h:nn:ss.zzz", "15:04:05.007"}));

// An m right after an h, not counting separators and quoted text, is minutes.
INSTANTIATE_TEST_SUITE_P(
    MinutesAfterHour, PictureTokenTest,
    testing::Values(PictureCase{"h:m", "15:4"}, PictureCase{"hh:mm", "15:04"},
                    PictureCase{"HMM", "1504"}, PictureCase{"h m", "15 4"},
                    PictureCase{"h/m", "15/4"}, PictureCase{"h'x'm", "15x4"},
                    PictureCase{"h\"-\"mm", "15-04"}, PictureCase{"h d m", "15 9 6"},
                    PictureCase{"m h m", "6 15 4"}, PictureCase{"h:mm m", "15:04 6"},
                    PictureCase{"h:n m", "15:4 6"}, PictureCase{"m", "6"},
                    PictureCase{"H:M", "15:4"}, PictureCase{"hH:mm", "1515:04"},
                    // Every letter is a token, from a to z; the bytes
                    // around the letters are not.
                    PictureCase{"h a m", "15 a 6"}, PictureCase{"h z m", "15 7 6"},
                    PictureCase{"h y m", "15 24 6"}, PictureCase{"h@m", "15@4"},
                    PictureCase{"h[m", "15[4"}));

// AMPM in either case writes the text from the settings. The forms with a slash write their own
// letters, taking the half that fits the hour, so Am/pM gives pM at 15:00. A lone a is no marker
// and is copied.
INSTANTIATE_TEST_SUITE_P(Markers, PictureTokenTest,
                         testing::Values(PictureCase{"AMPM", "PM"}, PictureCase{"ampm", "PM"},
                                         PictureCase{"AM/PM", "PM"}, PictureCase{"am/pm", "pm"},
                                         PictureCase{"Am/pM", "pM"}, PictureCase{"A/P", "P"},
                                         PictureCase{"a/p", "p"}, PictureCase{"a", "a"}));

// Quotes are removed and their content is copied without looking for tokens. An empty pair still
// splits a run: d''d is two single d tokens, 99, and not dd, 09. A quote left open reaches to the
// end of the picture.
INSTANTIATE_TEST_SUITE_P(Literals, PictureTokenTest,
                         testing::Values(PictureCase{"'d'", "d"}, PictureCase{"\"dd mm\"", "dd mm"},
                                         PictureCase{"'it\"s'", "it\"s"},
                                         PictureCase{"\"it's\"", "it's"}, PictureCase{"d''d", "99"},
                                         PictureCase{"'d", "d"}, PictureCase{"d 'open", "9 open"},
                                         PictureCase{"-., x#[]", "-., x#[]"}, PictureCase{"b", "b"},
                                         PictureCase{"\xe9", "\xe9"}));

// Tokens that would insert a whole picture produce nothing.
INSTANTIATE_TEST_SUITE_P(PictureNames, PictureTokenTest,
                         testing::Values(PictureCase{"c", ""}, PictureCase{"t", ""},
                                         PictureCase{"tt", ""}, PictureCase{"ddddd", ""},
                                         PictureCase{"dddddd", ""},
                                         PictureCase{"C|T|tt|ddddd|dddddd|", "|||||"}));

// One field of the clock (the hour or the year), a picture and what it writes.
struct FieldCase {
  // The hour in PictureHourTest and the year in PictureYearTest.
  uint16_t value;
  std::string picture;
  std::string text;
};

void PrintTo(const FieldCase& field_case, std::ostream* out) {
  *out << field_case.value << " \"" << field_case.picture << "\" -> \"" << field_case.text << '"';
}

class PictureHourTest : public PictureTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(PictureHourTest, ChoosesTheClock) {
  EXPECT_EQ(Render(GetParam().picture, At(GetParam().value, 4, 5)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(TwentyFourHours, PictureHourTest,
                         testing::Values(FieldCase{0, "h", "0"}, FieldCase{0, "hh", "00"},
                                         FieldCase{9, "hh", "09"}, FieldCase{15, "hhh", "15"},
                                         FieldCase{23, "h:nn", "23:04"}));

// The hour is taken modulo 12 with 0 written as 12, so 0 and 12 give 12 and 13 gives 1. Padding
// follows this step: 9 with hh is 09, 23 is 11. The marker turns to PM at 12.
INSTANTIATE_TEST_SUITE_P(
    TwelveHours, PictureHourTest,
    testing::Values(FieldCase{0, "h AMPM", "12 AM"}, FieldCase{0, "hh AMPM", "12 AM"},
                    FieldCase{9, "hh AMPM", "09 AM"}, FieldCase{11, "h AMPM", "11 AM"},
                    FieldCase{12, "h AMPM", "12 PM"}, FieldCase{13, "h AMPM", "1 PM"},
                    FieldCase{23, "hh AMPM", "11 PM"}, FieldCase{15, "h:nn:ss AMPM", "3:04:05 PM"},
                    FieldCase{15, "hAMPM", "3PM"}, FieldCase{15, "h AM/PM", "3 PM"},
                    FieldCase{3, "h am/pm", "3 am"}, FieldCase{15, "h A/P", "3 P"},
                    FieldCase{3, "h a/p", "3 a"}));

// An hour has to look ahead for its marker, because it is written first. In "h h AMPM" the first
// search stops at the second h and writes 15; the second search reaches AMPM and writes 3. In "h a
// AMPM" the lone a ends the search without a marker, so the hour stays 15.
INSTANTIATE_TEST_SUITE_P(
    MarkerPlaces, PictureHourTest,
    testing::Values(
        // A marker earlier in the picture makes every later hour 12-hour.
        FieldCase{15, "AMPM h", "PM 3"}, FieldCase{15, "A/P hh h", "P 03 3"},
        FieldCase{0, "am/pm h:nn", "am 12:04"},
        // Only the first a after the hour counts, and only before the next hour.
        FieldCase{15, "h 'a' AMPM", "3 a PM"}, FieldCase{15, "h \"a\" AMPM", "3 a PM"},
        FieldCase{15, "h a AMPM", "15 a PM"}, FieldCase{15, "h aaa AMPM", "15 Sun PM"},
        FieldCase{15, "h h AMPM", "15 3 PM"}, FieldCase{15, "h d AMPM", "3 9 PM"},
        FieldCase{15, "h 'AMPM'", "15 AMPM"}, FieldCase{15, "h:nn AMPM h", "3:04 PM 3"},
        // Either case of h ends the search; an h inside quotes does not.
        FieldCase{15, "H AMPM", "3 PM"}, FieldCase{15, "h H AMPM", "15 3 PM"},
        FieldCase{15, "hH AMPM", "153 PM"}, FieldCase{15, "h 'h' AMPM", "3 h PM"},
        FieldCase{15, "h \"H\" AMPM", "3 H PM"},
        // A quote of the other kind does not close a quoted text.
        FieldCase{15, "h '\"a' AMPM", "3 \"a PM"}, FieldCase{15, "h \"'a\" AMPM", "3 'a PM"}));

class PictureYearTest : public PictureTest, public testing::WithParamInterface<FieldCase> {};

// Short forms write the last two digits and long forms at least four, both padded with zeros: 5
// gives 05 and 0005, 2100 gives 00 and 2100. The weekday isn't adjusted to the changed year, which
// is harmless as these pictures hold year tokens alone.
TEST_P(PictureYearTest, WritesTheYear) {
  LocalTime time = At(15, 4, 5);
  time.year = GetParam().value;
  EXPECT_EQ(Render(GetParam().picture, time), GetParam().text);
}

// Years of fewer and more digits than 2024, for every year token.
INSTANTIATE_TEST_SUITE_P(
    Years, PictureYearTest,
    testing::Values(FieldCase{5, "y", "05"}, FieldCase{5, "yy", "05"}, FieldCase{5, "yyy", "0005"},
                    FieldCase{5, "yyyy", "0005"}, FieldCase{5, "YYYYY", "0005"},
                    FieldCase{999, "yy", "99"}, FieldCase{999, "yyy", "0999"},
                    FieldCase{999, "yyyy", "0999"}, FieldCase{1999, "y", "99"},
                    FieldCase{1999, "yy", "99"}, FieldCase{1999, "yyyy", "1999"},
                    FieldCase{2100, "yy", "00"}, FieldCase{2100, "yyyy", "2100"}));

// A slash or colon in a picture stands for the separator in the settings and isn't copied as it
// is. With empty separators the fields simply run together.
TEST_F(PictureTest, SeparatorsComeFromTheSettings) {
  settings_.date_separator = "-";
  settings_.time_separator = ".";
  EXPECT_EQ(Render("d/m/yy h:nn:ss"), "9-6-24 15.04.05");
  settings_.date_separator = "";
  settings_.time_separator = "";
  EXPECT_EQ(Render("d/m/yy h:nn:ss"), "9624 150405");
}

// The hours 11 and 12 lie on either side of the change from AM to PM. The bar after the marker
// shows that an empty text adds nothing and that the rest of the picture is still written.
TEST_F(PictureTest, MarkerTextsComeFromTheSettings) {
  settings_.am_text = "vorm.";
  settings_.pm_text = "";
  EXPECT_EQ(Render("AMPM|", At(11, 0, 0)), "vorm.|");
  EXPECT_EQ(Render("AMPM|", At(12, 0, 0)), "|");
  // The other markers are written as they stand in the picture.
  EXPECT_EQ(Render("AM/PM", At(11, 0, 0)), "AM");
}

// Month names are indexed from month minus one, weekday names directly from Sunday as 0. January
// and Saturday therefore use the first month entry and the last weekday entry. The a tokens share
// the names of the d tokens.
TEST_F(PictureTest, NamesComeFromTheSettings) {
  settings_.long_month_names[0] = "Januar";
  settings_.short_month_names[0] = "Jan.";
  settings_.long_day_names[6] = "Samstag";
  settings_.short_day_names[6] = "Sa";
  const LocalTime saturday = {2024, 1, 6, 6, 10, 0, 0, 0};
  EXPECT_EQ(Render("mmmm mmm dddd ddd aaaa aaa", saturday), "Januar Jan. Samstag Sa Samstag Sa");
}

// Month 13 and weekday 7 lie just past the name tables, and month 0 just before the first entry.
// Weekday 0 is a valid Sunday, so the second time checks the month names alone.
TEST_F(PictureTest, ClockFieldsOutsideTheirRangeGiveNoName) {
  const LocalTime time = {2024, 13, 7, 9, 15, 4, 5, 0};
  EXPECT_EQ(Render("[mmm][mmmm][ddd][dddd][aaa][aaaa]", time), "[][][][][][]");
  const LocalTime month_zero = {2024, 0, 0, 9, 15, 4, 5, 0};
  EXPECT_EQ(Render("[mmm][mmmm]", month_zero), "[][]");
}

TEST_F(PictureTest, EraTokensAskTheDateFormatter) {
  // The keys are the pictures the formatter is asked for. The era year is asked for with y
  // letters: e finds "y", ee finds "yy" and eeee finds "yyyy". Three g use the same text as two.
  platform_.era_texts = {{"g", "R"}, {"gg", "Reiwa"}, {"y", "6"}, {"yy", "06"}, {"yyyy", "0006"}};
  EXPECT_EQ(Render("g gg ggg G"), "R Reiwa Reiwa R");
  EXPECT_EQ(Render("e ee eeee E"), "6 06 0006 6");
  EXPECT_EQ(Render("ggge/m/d"), "Reiwa6/6/9");
}

// There is no fallback to the ordinary year or to the letters of the token; the text around the
// tokens is kept.
TEST_F(PictureTest, EraTokensWriteNothingWhenTheFormatterFails) {
  EXPECT_EQ(Render("[g][gg][e][ee][eeee]"), "[][][][][]");
}

TEST_F(PictureTest, DoubleByteCharactersAreCopiedWhole) {
  platform_.is_lead_byte = IsShiftJisLeadByte;
  EXPECT_EQ(Render("yyyy" + kYearSign + "m" + kMonthSign + "d" + kDaySign),
            "2024" + kYearSign + "6" + kMonthSign + "9" + kDaySign);
  // The second byte of the first character is a d. Taken as a token it would write a 9 and split
  // the character.
  EXPECT_EQ(Render(kTrailD + kSpace + "d"), kTrailD + kSpace + "9");
  // A second byte "a" or "h" neither starts a marker nor ends the search for one.
  EXPECT_EQ(Render("h" + kTrailA + "AMPM"), "3" + kTrailA + "PM");
  // The search for a marker must step over whole characters too. Stopping at the h byte inside
  // this one would leave the hour at 15 instead of 3.
  EXPECT_EQ(Render("h" + kTrailH + "AMPM"), "3" + kTrailH + "PM");
  // 0x81 0x27 is one character: its second byte does not close the quote.
  EXPECT_EQ(Render("'a\x81'b' d"), "a\x81'b 9");
}

// Pictures long enough to reach the limit of the timestamp line.
class TimestampLimitTest : public testing::Test {
 protected:
  TimestampLimitTest() {
    platform_.UseUnitedStatesEnglish();
    platform_.is_lead_byte = IsShiftJisLeadByte;
    settings_ = ReadFormatSettings(platform_);
  }

  // Puts the picture straight into the settings, leaving the rest of them as read. The time part
  // that follows is " 3:04:05 PM", 11 bytes long, which the lengths in the tests below are chosen
  // around.
  std::string Timestamp(const std::string& date_picture) {
    settings_.short_date_picture = date_picture;
    return TimestampText(At(15, 4, 5), settings_, platform_);
  }

  // Makes the text one literal. The text itself must not contain a single quote, which would close
  // it early.
  static std::string Quoted(const std::string& text) { return "'" + text + "'"; }

  FakePlatform platform_;
  FormatSettings settings_;
};

// A date of exactly 256 bytes already fills the line, so not even the blank before the time is
// added.
TEST_F(TimestampLimitTest, LongDateDropsTheTime) {
  EXPECT_EQ(Timestamp(Quoted(std::string(300, 'x'))), std::string(256, 'x'));
  EXPECT_EQ(Timestamp(Quoted(std::string(256, 'x'))), std::string(256, 'x'));
}

// 245 bytes plus the 11 of the time are exactly 256. After 250 there is room for six more, "
// 3:04:", and after 255 only for the blank.
TEST_F(TimestampLimitTest, TimeIsCutAtTheLimit) {
  EXPECT_EQ(Timestamp(Quoted(std::string(245, 'x'))), std::string(245, 'x') + " 3:04:05 PM");
  EXPECT_EQ(Timestamp(Quoted(std::string(250, 'x'))), std::string(250, 'x') + " 3:04:");
  EXPECT_EQ(Timestamp(Quoted(std::string(255, 'x'))), std::string(255, 'x') + " ");
}

// The limit applies to the sum of many short writes as well. After 85 rounds of three bytes the
// line holds 255, so the next dd is cut after its 0.
TEST_F(TimestampLimitTest, ManySmallTokensStopAtTheLimit) {
  std::string picture;
  std::string full;
  for (int i = 0; i < 200; ++i) {
    picture += "dd/";
    full += "09/";
  }
  EXPECT_EQ(Timestamp(picture), full.substr(0, 256));
}

// A two-byte character fits after 254 bytes but not after 255, where it is left out whole. The
// byte still free then stays unused: neither the d nor the blank before the time may slip in
// behind the cut.
TEST_F(TimestampLimitTest, DoubleByteCharacterIsNotCutInHalf) {
  const std::string x254(254, 'x');
  const std::string x255(255, 'x');
  EXPECT_EQ(Timestamp(x254 + kSpace + "d"), x254 + kSpace);
  EXPECT_EQ(Timestamp(x255 + kSpace + "d"), x255);
  EXPECT_EQ(Timestamp(Quoted(x255 + kSpace) + "d"), x255);
}

// Names from the settings are cut by the same rule. After 251 bytes two of the three characters
// fit, making 255, and the last byte stays free; after 250 all six bytes fit exactly.
TEST_F(TimestampLimitTest, NameIsCutBetweenCharacters) {
  settings_.long_month_names[5] = kMonthSign + kMonthSign + kMonthSign;
  const std::string x251(251, 'x');
  EXPECT_EQ(Timestamp(Quoted(x251) + "mmmm"), x251 + kMonthSign + kMonthSign);
  const std::string x250(250, 'x');
  EXPECT_EQ(Timestamp(Quoted(x250) + "mmmm"), x250 + kMonthSign + kMonthSign + kMonthSign);
}

}  // namespace
}  // namespace popnote
