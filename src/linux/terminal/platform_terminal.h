// The platform for a text login session: popnote writes its box to the session's terminal,
// the bell first, in the manner of wall(1).
#ifndef POPNOTE_PLATFORM_TERMINAL_H_
#define POPNOTE_PLATFORM_TERMINAL_H_

#include <string>

#include "posix/platform_posix.h"

namespace popnote {

class TerminalPlatform : public PosixPlatform {
 public:
  // Writes to `terminal`, an open terminal device, in UTF-8 if `utf8`, else in ASCII.
  TerminalPlatform(int argument_count, const char* const* arguments, int terminal, bool utf8);

  // The bell goes out with the box that follows it.
  void Beep() override;
  void ShowMessageBox(const char* text, const char* caption, uint32_t style) override;

  // Whether every box went to the terminal in full.
  bool AllWritten() const { return all_written_; }

 private:
  const int terminal_;
  const bool utf8_;
  std::string pending_bell_;
  bool all_written_ = true;
};

// Whether the terminal of this process's locale takes UTF-8, as the first of LC_ALL,
// LC_CTYPE and LANG that is set names its character set; without any, it takes ASCII.
bool TerminalTakesUtf8();

}  // namespace popnote

#endif  // POPNOTE_PLATFORM_TERMINAL_H_
