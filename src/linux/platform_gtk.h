// The platform services on a Linux desktop: the box is a GTK 3 message dialog on the X
// display, the settings come from the POSIX locale, and text is UTF-8.
#ifndef POPNOTE_PLATFORM_GTK_H_
#define POPNOTE_PLATFORM_GTK_H_

#include <optional>
#include <stdexcept>
#include <string>

#include "locale_posix.h"
#include "platform.h"

namespace popnote {

// Thrown when the beep or a box needs the display and none can be opened.
class NoDisplayError : public std::runtime_error {
 public:
  NoDisplayError() : std::runtime_error("cannot open the X display") {}
};

class GtkPlatform : public Platform {
 public:
  // The program's argument vector, as main has it.
  GtkPlatform(int argument_count, const char* const* arguments);

  const char* CommandLine() override;
  const char* NextChar(const char* position) override;
  uint32_t PlatformId() override;
  LocalTime Now() override;
  uint32_t LocaleId() override;
  std::optional<std::string> LocaleInfo(LocaleItem item, size_t buffer_size) override;
  std::optional<std::string> EraText(const LocalTime& time, const char* picture) override;
  void Beep() override;
  void ShowMessageBox(const char* text, const char* caption, uint32_t style) override;
  FailureOrigin OriginOfFailure() override;

 private:
  // The display is opened at the first beep or box, so that a run with nothing to show
  // needs none.
  void OpenDisplay();

  // The command line and the locale items are made when the program first asks for them,
  // so that running out of memory on the way is reported like any other time.
  const int argument_count_;
  const char* const* const arguments_;
  std::optional<std::string> command_line_;
  std::optional<LocaleItems> locale_items_;
  bool display_open_ = false;
};

}  // namespace popnote

#endif  // POPNOTE_PLATFORM_GTK_H_
