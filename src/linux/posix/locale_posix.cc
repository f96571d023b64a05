#include "posix/locale_posix.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <string_view>
#include <vector>

namespace popnote {
namespace {

// What %r stands for when the locale leaves T_FMT_AMPM empty, as the C library does.
constexpr std::string_view kDefault12HourFormat = "%I:%M:%S %p";

// One piece of a strftime format: a conversion such as "%-d", or literal text.
struct FormatPiece {
  bool is_conversion;
  char flag;      // '-', '_', '0', '^', '#', or 0 for none
  char modifier;  // 'E', 'O', or 0 for none
  char letter;
  std::string literal;
};

using Pieces = std::vector<FormatPiece>;

void AppendLiteral(Pieces& pieces, std::string_view text) {
  if (!pieces.empty() && !pieces.back().is_conversion) {
    pieces.back().literal += text;
  } else {
    pieces.push_back(FormatPiece{false, 0, 0, 0, std::string(text)});
  }
}

// The format that a conversion stands for, or nothing when it stands for itself.
std::string_view Expansion(char letter, std::string_view format_12_hour) {
  switch (letter) {
    case 'D':
      return "%m/%d/%y";
    case 'F':
      return "%Y-%m-%d";
    case 'T':
      return "%H:%M:%S";
    case 'R':
      return "%H:%M";
    case 'r':
      return format_12_hour.empty() ? kDefault12HourFormat : format_12_hour;
    default:
      return {};
  }
}

bool IsFlag(char byte) { return std::string_view("-_0^#").find(byte) != std::string_view::npos; }
bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

// Splits a format into its pieces, with the conversions that stand for whole formats
// (%D, %F, %T, %R, and %r for `format_12_hour`) written out.
Pieces SplitFormat(std::string_view format, std::string_view format_12_hour) {
  Pieces pieces;
  size_t at = 0;
  while (at < format.size()) {
    if (format[at] != '%') {
      AppendLiteral(pieces, format.substr(at, 1));
      ++at;
      continue;
    }
    FormatPiece conversion{true, 0, 0, 0, {}};
    size_t next = at + 1;
    while (next < format.size() && IsFlag(format[next])) conversion.flag = format[next++];
    while (next < format.size() && IsDigit(format[next])) ++next;  // a width: not kept
    if (next < format.size() && (format[next] == 'E' || format[next] == 'O')) {
      conversion.modifier = format[next++];
    }
    if (next >= format.size() || format[next] == '%') {
      AppendLiteral(pieces, "%");
      at = next + 1;
      continue;
    }
    conversion.letter = format[next];
    at = next + 1;
    const std::string_view expansion = Expansion(conversion.letter, format_12_hour);
    if (expansion.empty()) {
      pieces.push_back(conversion);
      continue;
    }
    // Written out with the default for %r, so that a %r within T_FMT_AMPM ends.
    for (const FormatPiece& piece : SplitFormat(expansion, kDefault12HourFormat)) {
      if (piece.is_conversion) {
        pieces.push_back(piece);
      } else {
        AppendLiteral(pieces, piece.literal);
      }
    }
  }
  return pieces;
}

// The literal text between the conversion at `conversion` and the conversion after it:
// empty when the two stand side by side, nothing when no conversion follows.
std::optional<std::string> TextAfter(const Pieces& pieces, Pieces::const_iterator conversion) {
  std::string text;
  for (auto piece = conversion + 1; piece != pieces.end(); ++piece) {
    if (piece->is_conversion) return text;
    text += piece->literal;
  }
  return std::nullopt;
}

// Bytes that a picture reads as tokens or quotes, and that must be quoted to stay text.
bool NeedsQuotes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '/' ||
           byte == ':' || byte == '"' || byte == '\'';
  });
}

// Literal text as a picture holds it: in double quotes, with each double quote of the
// text between single quotes.
std::string QuotedLiteral(std::string_view text) {
  if (!NeedsQuotes(text)) return std::string(text);
  std::string quoted;
  for (size_t start = 0;;) {
    const size_t quote = text.find('"', start);
    const std::string_view part = text.substr(start, quote - start);
    if (!part.empty()) {
      quoted += '"';
      quoted += part;
      quoted += '"';
    }
    if (quote == std::string_view::npos) return quoted;
    quoted += "'\"'";
    start = quote + 1;
  }
}

// The picture token for a date conversion; nothing for a conversion that the picture
// cannot write, such as the era-based forms.
std::optional<std::string> DateToken(const FormatPiece& conversion) {
  if (conversion.modifier == 'E') return std::nullopt;
  const bool unpadded = conversion.flag == '-' || conversion.flag == '_';
  switch (conversion.letter) {
    case 'd':
      return unpadded ? "d" : "dd";
    case 'e':  // padded with a blank, which a picture cannot do
      return conversion.flag == '0' ? "dd" : "d";
    case 'm':
      return unpadded ? "m" : "mm";
    case 'y':
      return "yy";
    case 'Y':
      return "yyyy";
    case 'b':
    case 'h':
      return "mmm";
    case 'B':
      return "mmmm";
    case 'a':
      return "ddd";
    case 'A':
      return "dddd";
    default:
      return std::nullopt;
  }
}

// The short-date picture for D_FMT. Literal text that is the one-byte date separator
// becomes the picture's separator token, so that the date separator setting is what
// shows; any other literal text is quoted.
std::optional<std::string> ShortDatePicture(const Pieces& pieces,
                                            const std::optional<std::string>& separator) {
  const bool separator_is_token = separator && separator->size() == 1;
  std::string picture;
  for (const FormatPiece& piece : pieces) {
    if (piece.is_conversion) {
      const std::optional<std::string> token = DateToken(piece);
      if (!token) return std::nullopt;
      picture += *token;
    } else if (separator_is_token && piece.literal == *separator) {
      picture += '/';
    } else {
      picture += QuotedLiteral(piece.literal);
    }
  }
  if (picture.empty()) return std::nullopt;
  return picture;
}

// %C%y, the century and the year within it side by side, is the year in full. Each must
// be written with the same modifier: %EC is an era's name, not a century.
Pieces WithFullYears(Pieces pieces) {
  for (auto piece = pieces.begin(); piece != pieces.end(); ++piece) {
    const auto next = piece + 1;
    if (piece->is_conversion && piece->letter == 'C' && next != pieces.end() &&
        next->is_conversion && next->letter == 'y' && next->modifier == piece->modifier) {
      piece->letter = 'Y';
      pieces.erase(next);
    }
  }
  return pieces;
}

Pieces::const_iterator FindConversion(const Pieces& pieces, std::string_view letters) {
  return std::find_if(pieces.begin(), pieces.end(), [letters](const FormatPiece& piece) {
    return piece.is_conversion && letters.find(piece.letter) != std::string_view::npos;
  });
}

constexpr std::string_view kHourLetters = "HkIl";
constexpr std::string_view k12HourLetters = "Il";

bool IsTwelveHour(const FormatPiece& hour) {
  return k12HourLetters.find(hour.letter) != std::string_view::npos;
}

// %H and %I pad with a zero unless told not to; %k and %l pad with a blank unless told to
// use a zero.
bool HasLeadingZero(const FormatPiece& hour) {
  if (hour.letter == 'H' || hour.letter == 'I') return hour.flag != '-' && hour.flag != '_';
  return hour.flag == '0';
}

// The separator is taken only with the picture: a date that falls back to the default
// picture writes it with the default separator, never with text from a format that
// could not be read.
void MapDateItems(const PosixTimeLocale& locale, LocaleItems& items) {
  const Pieces date = WithFullYears(SplitFormat(locale.date_format, locale.time_format_12_hour));
  const auto first = std::find_if(date.begin(), date.end(),
                                  [](const FormatPiece& piece) { return piece.is_conversion; });
  std::optional<std::string> separator;
  if (first != date.end()) separator = TextAfter(date, first);
  const std::optional<std::string> picture = ShortDatePicture(date, separator);
  if (!picture) return;
  items[LocaleItem::kShortDate] = *picture;
  if (separator) items[LocaleItem::kDateSeparator] = *separator;
}

// The clock, the hour's zero and the separator come from the locale's time format; the
// side of the marker from its 12-hour format, which is the time format itself when that
// is a 12-hour one.
void MapTimeItems(const PosixTimeLocale& locale, LocaleItems& items) {
  const Pieces time = SplitFormat(locale.time_format, locale.time_format_12_hour);
  const auto hour = FindConversion(time, kHourLetters);
  const bool twelve_hour = hour != time.end() && IsTwelveHour(*hour);
  if (hour != time.end()) {
    items[LocaleItem::kTimeFormat] = twelve_hour ? "0" : "1";
    items[LocaleItem::kTimeLeadingZero] = HasLeadingZero(*hour) ? "1" : "0";
    if (const std::optional<std::string> separator = TextAfter(time, hour)) {
      items[LocaleItem::kTimeSeparator] = *separator;
    }
  }
  const Pieces clock_12_hour =
      twelve_hour ? time : SplitFormat(locale.time_format_12_hour, locale.time_format_12_hour);
  const auto hour_12 = FindConversion(clock_12_hour, k12HourLetters);
  const auto marker = FindConversion(clock_12_hour, "pP");
  if (hour_12 != clock_12_hour.end() && marker != clock_12_hour.end()) {
    items[LocaleItem::kTimeMarkerPosition] = marker < hour_12 ? "1" : "0";
  }
}

void MapText(LocaleItems& items, LocaleItem item, const std::string& text) {
  if (!text.empty()) items[item] = text;
}

LocaleItem Nth(LocaleItem first, size_t offset) {
  return static_cast<LocaleItem>(static_cast<uint32_t>(first) + offset);
}

void MapNames(const PosixTimeLocale& locale, LocaleItems& items) {
  for (size_t month = 0; month < 12; ++month) {
    MapText(items, Nth(LocaleItem::kMonthName1, month), locale.month_names[month]);
    MapText(items, Nth(LocaleItem::kAbbrevMonthName1, month), locale.abbrev_month_names[month]);
  }
  // The C library counts the days from Sunday, the locale items from Monday.
  for (size_t day = 0; day < 7; ++day) {
    const size_t from_monday = (day + 6) % 7;
    MapText(items, Nth(LocaleItem::kDayName1, from_monday), locale.day_names[day]);
    MapText(items, Nth(LocaleItem::kAbbrevDayName1, from_monday), locale.abbrev_day_names[day]);
  }
}

}  // namespace

PosixTimeLocale ReadPosixTimeLocale() { return ReadPosixTimeLocale(setlocale(LC_TIME, nullptr)); }

PosixTimeLocale ReadPosixTimeLocale(const char* name) {
  PosixTimeLocale locale;
  // The texts are in the codeset of the locale's LC_CTYPE, which the program leaves at "C",
  // so both categories are taken from the name.
  const locale_t named = newlocale(LC_CTYPE_MASK | LC_TIME_MASK, name, locale_t{});
  if (named == locale_t{}) return locale;
  const char* codeset = nl_langinfo_l(CODESET, named);
  const auto text = [named, codeset](int item) {
    return TextInUtf8(nl_langinfo_l(static_cast<nl_item>(item), named), codeset);
  };
  locale.date_format = text(D_FMT);
  locale.time_format = text(T_FMT);
  locale.time_format_12_hour = text(T_FMT_AMPM);
  locale.am_text = text(AM_STR);
  locale.pm_text = text(PM_STR);
  for (size_t day = 0; day < 7; ++day) {
    locale.day_names[day] = text(DAY_1 + static_cast<int>(day));
    locale.abbrev_day_names[day] = text(ABDAY_1 + static_cast<int>(day));
  }
  for (size_t month = 0; month < 12; ++month) {
    locale.month_names[month] = text(MON_1 + static_cast<int>(month));
    locale.abbrev_month_names[month] = text(ABMON_1 + static_cast<int>(month));
  }
  freelocale(named);
  return locale;
}

std::string TextInUtf8(std::string_view text, const char* codeset) {
  const iconv_t conversion = iconv_open("UTF-8", codeset);
  if (conversion == reinterpret_cast<iconv_t>(-1)) return {};
  std::string input(text);
  char* in = input.data();
  size_t in_left = input.size();
  std::string converted;
  bool complete = true;
  while (in_left > 0 && complete) {
    char buffer[64];
    char* out = buffer;
    size_t out_left = sizeof buffer;
    // A full buffer stops the conversion with E2BIG, and it goes on into the next; any
    // other stop is a byte sequence that the codeset does not have or that is cut short.
    complete = iconv(conversion, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) ||
               errno == E2BIG;
    converted.append(buffer, static_cast<size_t>(out - buffer));
  }
  iconv_close(conversion);
  return complete ? converted : std::string();
}

LocaleItems MapLocaleItems(const PosixTimeLocale& locale) {
  LocaleItems items;
  MapDateItems(locale, items);
  MapTimeItems(locale, items);
  MapText(items, LocaleItem::kAmText, locale.am_text);
  MapText(items, LocaleItem::kPmText, locale.pm_text);
  MapNames(locale, items);
  items[LocaleItem::kCalendarType] = "1";  // Gregorian
  return items;
}

std::optional<std::string> ReadLocaleItem(const LocaleItems& items, LocaleItem item,
                                          size_t buffer_size) {
  const auto found = items.find(item);
  if (found == items.end() || found->second.size() + 1 > buffer_size) return std::nullopt;
  return found->second;
}

}  // namespace popnote
