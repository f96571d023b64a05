// The platform services that popnote takes from the C library, whatever shows its box:
// the command line rebuilt from the arguments, UTF-8 stepping, the clock, the POSIX
// locale's settings and where a failure happened. The box and the beep are left to the
// platform that shows the box (GtkPlatform, TerminalPlatform).
#ifndef POPNOTE_PLATFORM_POSIX_H_
#define POPNOTE_PLATFORM_POSIX_H_

#include <optional>
#include <string>

#include "platform.h"
#include "posix/locale_posix.h"

namespace popnote {

class PosixPlatform : public Platform {
 public:
  // The program's argument vector, as main has it.
  PosixPlatform(int argument_count, const char* const* arguments);

  const char* CommandLine() override;
  const char* NextChar(const char* position) override;
  uint32_t PlatformId() override;
  LocalTime Now() override;
  uint32_t LocaleId() override;
  std::optional<std::string> LocaleInfo(LocaleItem item, size_t buffer_size) override;
  std::optional<std::string> EraText(const LocalTime& time, const char* picture) override;
  FailureOrigin OriginOfFailure() override;

 private:
  // The command line and the locale items are made when the program first asks for them,
  // so that running out of memory on the way is reported like any other time.
  const int argument_count_;
  const char* const* const arguments_;
  std::optional<std::string> command_line_;
  std::optional<LocaleItems> locale_items_;
};

}  // namespace popnote

#endif  // POPNOTE_PLATFORM_POSIX_H_
