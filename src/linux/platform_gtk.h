// The platform services on a Linux desktop: the box is a GTK 3 message dialog on the X
// display (its text goes to standard error when there is none), the settings come from
// the POSIX locale, and text is UTF-8 with LF line ends.
#ifndef POPNOTE_PLATFORM_GTK_H_
#define POPNOTE_PLATFORM_GTK_H_

#include <optional>
#include <string>

#include "locale_posix.h"
#include "platform.h"

namespace popnote {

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

  // Whether a box could not be shown for want of a display, so that its text went to
  // standard error instead.
  bool BoxWentToStandardError() const { return box_went_to_standard_error_; }

 private:
  // The display is opened at the first beep or box, so that a run with nothing to show
  // needs none. False when none can be opened.
  bool OpenDisplay();

  // The command line and the locale items are made when the program first asks for them,
  // so that running out of memory on the way is reported like any other time.
  const int argument_count_;
  const char* const* const arguments_;
  std::optional<std::string> command_line_;
  std::optional<LocaleItems> locale_items_;
  std::optional<bool> display_open_;
  bool box_went_to_standard_error_ = false;
};

}  // namespace popnote

#endif  // POPNOTE_PLATFORM_GTK_H_
