#include "locale_posix.h"

#include <langinfo.h>

#include <algorithm>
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
      at = next + (next < format.size() ? 1 : 0);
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
  const auto next = conversion + 1;
  if (next == pieces.end()) return std::nullopt;
  if (next->is_conversion) return std::string();
  if (next + 1 == pieces.end()) return std::nullopt;
  return next->literal;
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

void MapDateItems(const PosixTimeLocale& locale, LocaleItems& items) {
  const Pieces date = SplitFormat(locale.date_format, locale.time_format_12_hour);
  const auto first = std::find_if(date.begin(), date.end(),
                                  [](const FormatPiece& piece) { return piece.is_conversion; });
  std::optional<std::string> separator;
  if (first != date.end()) separator = TextAfter(date, first);
  if (separator) items[LocaleItem::kDateSeparator] = *separator;
  if (const std::optional<std::string> picture = ShortDatePicture(date, separator)) {
    items[LocaleItem::kShortDate] = *picture;
  }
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

PosixTimeLocale ReadPosixTimeLocale() {
  PosixTimeLocale locale;
  locale.date_format = nl_langinfo(D_FMT);
  locale.time_format = nl_langinfo(T_FMT);
  locale.time_format_12_hour = nl_langinfo(T_FMT_AMPM);
  locale.am_text = nl_langinfo(AM_STR);
  locale.pm_text = nl_langinfo(PM_STR);
  for (int day = 0; day < 7; ++day) {
    locale.day_names[static_cast<size_t>(day)] = nl_langinfo(static_cast<nl_item>(DAY_1 + day));
    locale.abbrev_day_names[static_cast<size_t>(day)] =
        nl_langinfo(static_cast<nl_item>(ABDAY_1 + day));
  }
  for (int month = 0; month < 12; ++month) {
    locale.month_names[static_cast<size_t>(month)] =
        nl_langinfo(static_cast<nl_item>(MON_1 + month));
    locale.abbrev_month_names[static_cast<size_t>(month)] =
        nl_langinfo(static_cast<nl_item>(ABMON_1 + month));
  }
  return locale;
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
