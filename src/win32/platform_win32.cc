/*
 * Answers the program's questions about its surroundings with the ANSI Win32 functions and turns
 * their results into the program's own types. A failed locale or date call becomes an empty
 * optional and a failed version call 0, so callers see no Windows error codes. LocaleInfo and
 * EraText both work in the calling thread's locale, the one LocaleId reports. OriginOfFailure
 * relies on the address recorded when an allocation failed, so it has meaning only after that.
 */
#include "platform_win32.h"

#include <windows.h>

#include <string>

#include "failed_allocation.h"

// The base of this executable's image, placed by the linker.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace popnote {

// LocaleInfo casts a LocaleItem straight to an LCTYPE, so the values must agree; a wrong one stops
// the build here instead of asking Windows for another setting.
static_assert(static_cast<uint32_t>(LocaleItem::kDateSeparator) == LOCALE_SDATE);
static_assert(static_cast<uint32_t>(LocaleItem::kTimeSeparator) == LOCALE_STIME);
static_assert(static_cast<uint32_t>(LocaleItem::kShortDate) == LOCALE_SSHORTDATE);
static_assert(static_cast<uint32_t>(LocaleItem::kTimeFormat) == LOCALE_ITIME);
static_assert(static_cast<uint32_t>(LocaleItem::kTimeLeadingZero) == LOCALE_ITLZERO);
static_assert(static_cast<uint32_t>(LocaleItem::kAmText) == LOCALE_S1159);
static_assert(static_cast<uint32_t>(LocaleItem::kPmText) == LOCALE_S2359);
static_assert(static_cast<uint32_t>(LocaleItem::kDayName1) == LOCALE_SDAYNAME1);
static_assert(static_cast<uint32_t>(LocaleItem::kAbbrevDayName1) == LOCALE_SABBREVDAYNAME1);
static_assert(static_cast<uint32_t>(LocaleItem::kMonthName1) == LOCALE_SMONTHNAME1);
static_assert(static_cast<uint32_t>(LocaleItem::kAbbrevMonthName1) == LOCALE_SABBREVMONTHNAME1);
static_assert(static_cast<uint32_t>(LocaleItem::kTimeMarkerPosition) == LOCALE_ITIMEMARKPOSN);
static_assert(static_cast<uint32_t>(LocaleItem::kCalendarType) == LOCALE_ICALENDARTYPE);

namespace {

// Counts the terminating zero, so the longest text that fits has 255 bytes.
constexpr size_t kLocaleBufferSize = 256;

// The reverse of the copy in Now. The structure starts uninitialized, so all eight members must be
// set.
SYSTEMTIME ToSystemTime(const LocalTime& time) {
  SYSTEMTIME system_time;
  system_time.wYear = time.year;
  system_time.wMonth = time.month;
  system_time.wDayOfWeek = time.day_of_week;
  system_time.wDay = time.day;
  system_time.wHour = time.hour;
  system_time.wMinute = time.minute;
  system_time.wSecond = time.second;
  system_time.wMilliseconds = time.milliseconds;
  return system_time;
}

}  // namespace

const char* Win32Platform::CommandLine() { return GetCommandLineA(); }

const char* Win32Platform::NextChar(const char* position) { return CharNextA(position); }

uint32_t Win32Platform::PlatformId() {
  OSVERSIONINFOA version = {};
  // Windows reads the size to tell which version of the structure it was given, and the call fails
  // without it.
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return 0;
  return version.dwPlatformId;
}

LocalTime Win32Platform::Now() {
  SYSTEMTIME now;
  // One call fills all the fields, so they belong to the same instant.
  GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
                   now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
}

uint32_t Win32Platform::LocaleId() { return GetThreadLocale(); }

std::optional<std::string> Win32Platform::LocaleInfo(LocaleItem item, size_t buffer_size) {
  char buffer[kLocaleBufferSize];
  // The smaller limit wins: 7 leaves room for 6 bytes of text, and 1000 is cut to 256. A setting
  // too long for the limit makes the call fail; it is not shortened.
  const int size = static_cast<int>(buffer_size < sizeof buffer ? buffer_size : sizeof buffer);
  const int length = GetLocaleInfoA(GetThreadLocale(), static_cast<LCTYPE>(item), buffer, size);
  if (length <= 0) return std::nullopt;
  // The length includes the zero: "AM" comes back as 3 and gives 2 characters. An empty setting
  // comes back as 1 and gives an empty string, which differs from nullopt.
  return std::string(buffer, static_cast<size_t>(length - 1));
}

std::optional<std::string> Win32Platform::EraText(const LocalTime& time, const char* picture) {
  const SYSTEMTIME system_time = ToSystemTime(time);
  char buffer[kLocaleBufferSize];
  const int length = GetDateFormatA(GetThreadLocale(), DATE_USE_ALT_CALENDAR, &system_time, picture,
                                    buffer, sizeof buffer);
  if (length <= 0) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(length - 1));
}

// Returns at once; the sound plays on its own.
void Win32Platform::Beep() { MessageBeep(MB_OK); }

void Win32Platform::ShowMessageBox(const char* text, const char* caption, uint32_t style) {
  // The box has no owner window, and the call returns only once the box is closed.
  MessageBoxA(nullptr, text, caption, style);
}

FailureOrigin Win32Platform::OriginOfFailure() {
  FailureOrigin origin = {};
  // The name may fill the buffer without its zero on older systems: keep the last byte.
  GetModuleFileNameA(nullptr, origin.module_path, sizeof origin.module_path - 1);
  const auto base = reinterpret_cast<uintptr_t>(&__ImageBase);
  // Relative to the image, the address does not depend on where Windows loaded it: base 0x400000
  // and caller 0x401234 give 0x1234.
  origin.offset =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FailedAllocationCaller()) - base);
  return origin;
}

}  // namespace popnote
