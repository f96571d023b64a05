// The platform services taken from the ANSI Win32 functions.
#ifndef POPNOTE_PLATFORM_WIN32_H_
#define POPNOTE_PLATFORM_WIN32_H_

#include "platform.h"

namespace popnote {

// Adds no data members of its own, so a new object serves as well as an old one; abort makes one
// for its report.
class Win32Platform : public Platform {
 public:
  const char* CommandLine() override;
  const char* NextChar(const char* position) override;
  uint32_t PlatformId() override;
  LocalTime Now() override;
  uint32_t LocaleId() override;
  // `buffer_size` includes the terminating zero, and more than 256 has no further effect.
  std::optional<std::string> LocaleInfo(LocaleItem item, size_t buffer_size) override;
  std::optional<std::string> EraText(const LocalTime& time, const char* picture) override;
  void Beep() override;
  void ShowMessageBox(const char* text, const char* caption, uint32_t style) override;
  FailureOrigin OriginOfFailure() override;
};

}  // namespace popnote

#endif  // POPNOTE_PLATFORM_WIN32_H_
