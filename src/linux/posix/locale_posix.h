// The user's date and time settings from a POSIX locale (LC_TIME), mapped onto the
// locale items that the portable core reads.
#ifndef POPNOTE_LOCALE_POSIX_H_
#define POPNOTE_LOCALE_POSIX_H_

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform.h"

namespace popnote {

// The LC_TIME strings of one locale, as nl_langinfo gives them, in UTF-8. A string that
// cannot be converted to UTF-8 is empty, as if the locale gave nothing for it.
struct PosixTimeLocale {
  std::string date_format;               // D_FMT, such as "%m/%d/%Y"
  std::string time_format;               // T_FMT, such as "%r" or "%T"
  std::string time_format_12_hour;       // T_FMT_AMPM, such as "%I:%M:%S %p"
  std::string am_text;                   // AM_STR
  std::string pm_text;                   // PM_STR
  std::array<std::string, 7> day_names;  // DAY_1 to DAY_7: Sunday first
  std::array<std::string, 7> abbrev_day_names;
  std::array<std::string, 12> month_names;  // MON_1 to MON_12: January first
  std::array<std::string, 12> abbrev_month_names;
};

// The strings of the locale that LC_TIME is set to.
PosixTimeLocale ReadPosixTimeLocale();

// The strings of the locale called `name`, as setlocale names it; all empty when there is
// no such locale.
PosixTimeLocale ReadPosixTimeLocale(const char* name);

// `text` converted from `codeset` to UTF-8; empty when it cannot be converted.
std::string TextInUtf8(std::string_view text, const char* codeset);

// The locale items the core reads, as text. An item that the locale gives nothing usable
// for is missing, so that reading it fails and the core's fallback applies.
using LocaleItems = std::map<LocaleItem, std::string>;

// Maps the locale's formats onto the items: the short-date picture translated from D_FMT
// with its literal text quoted, the date and time separators, the 12-hour clock, the
// hour's leading zero and the side of the AM/PM marker from T_FMT and T_FMT_AMPM, the
// AM/PM texts and the day and month names. The calendar is always the Gregorian one.
LocaleItems MapLocaleItems(const PosixTimeLocale& locale);

// Reads an item into a buffer of `buffer_size` bytes, the terminating zero included:
// nothing when the item is missing or does not fit.
std::optional<std::string> ReadLocaleItem(const LocaleItems& items, LocaleItem item,
                                          size_t buffer_size);

}  // namespace popnote

#endif  // POPNOTE_LOCALE_POSIX_H_
