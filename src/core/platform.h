// The services Popnote takes from the operating system. The portable core talks to the
// system only through this interface; platform_win32.cc implements it with the ANSI Win32
// functions, and the tests put a fake in its place.
#ifndef POPNOTE_PLATFORM_H_
#define POPNOTE_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace popnote {

// The local date and time as the system clock reports it (the fields of SYSTEMTIME).
struct LocalTime {
  uint16_t year;
  uint16_t month;        // 1 to 12
  uint16_t day_of_week;  // 0 is Sunday
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t milliseconds;
};

// Locale items, numbered as the system numbers them.
enum class LocaleItem : uint32_t {
  kDateSeparator = 0x1D,
  kTimeSeparator = 0x1E,
  kShortDate = 0x1F,
  kTimeFormat = 0x23,  // 0 for a 12-hour clock
  kTimeLeadingZero = 0x25,
  kAmText = 0x28,
  kPmText = 0x29,
  kDayName1 = 0x2A,        // Monday; 0x30 is Sunday
  kAbbrevDayName1 = 0x31,  // Monday; 0x37 is Sunday
  kMonthName1 = 0x38,      // January to December follow
  kAbbrevMonthName1 = 0x44,
  kTimeMarkerPosition = 0x1005,  // 0 when the AM/PM marker follows the time
  kCalendarType = 0x1009,
};

// Where the failure being reported happened: the module's file name and the address
// relative to the module's start. Kept out of the heap, which may be exhausted.
struct FailureOrigin {
  char module_path[261];
  uint32_t offset;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The process's command line, ended by a zero byte.
  virtual const char* CommandLine() = 0;
  // The character after the one at `position`, stepping over both bytes of a double-byte
  // character; `position` itself when it points at the terminating zero.
  virtual const char* NextChar(const char* position) = 0;
  // dwPlatformId of the version query, 0 when the query fails.
  virtual uint32_t PlatformId() = 0;
  virtual LocalTime Now() = 0;
  // The locale of the thread, whose settings LocaleInfo reads.
  virtual uint32_t LocaleId() = 0;
  // Reads a locale item, with the user's overrides, into a buffer of `buffer_size` bytes
  // (the terminating zero included). Nothing when the query fails, as it does when the
  // value does not fit.
  virtual std::optional<std::string> LocaleInfo(LocaleItem item, size_t buffer_size) = 0;
  // The system's date formatter with the alternative calendar, for era names and years;
  // `picture` is one of the formatter's own pictures. Nothing when it fails.
  virtual std::optional<std::string> EraText(const LocalTime& time, const char* picture) = 0;
  // The default sound.
  virtual void Beep() = 0;
  // A modal message box without owner; returns when it is closed.
  virtual void ShowMessageBox(const char* text, const char* caption, uint32_t style) = 0;
  // Where the failure that is being handled happened.
  virtual FailureOrigin OriginOfFailure() = 0;
};

}  // namespace popnote

#endif  // POPNOTE_PLATFORM_H_
