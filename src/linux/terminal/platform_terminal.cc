#include "terminal/platform_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "posix/clock.h"
#include "terminal/terminal_text.h"

namespace popnote {
namespace {

// A terminal that takes no text for this long is given up: its user may have stopped its
// output (Ctrl-S), or nothing reads it any more. Nobody waits on it.
constexpr int kWriteTimeMilliseconds = 3000;

// Writes all of `bytes` to the non-blocking `fd` before the deadline; false when it could
// not.
bool WriteBefore(int fd, const std::string& bytes, const Deadline& deadline) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN) return false;
    if (deadline.Passed()) return false;
    pollfd ready = {fd, POLLOUT, 0};
    if (deadline.Poll(&ready, 1) < 0) return false;
  }
  return true;
}

}  // namespace

TerminalPlatform::TerminalPlatform(int argument_count, const char* const* arguments, int terminal,
                                   bool utf8)
    : PosixPlatform(argument_count, arguments), terminal_(terminal), utf8_(utf8) {
  fcntl(terminal_, F_SETFL, fcntl(terminal_, F_GETFL) | O_NONBLOCK);
}

void TerminalPlatform::Beep() { pending_bell_ += '\a'; }

void TerminalPlatform::ShowMessageBox(const char* text, const char* caption, uint32_t) {
  const std::string bytes = pending_bell_ + TerminalText(text, caption, utf8_);
  pending_bell_.clear();
  all_written_ = WriteBefore(terminal_, bytes, Deadline(SystemClock(), kWriteTimeMilliseconds)) &&
                 all_written_;
}

bool TerminalTakesUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return LocaleIsUtf8(value);
  }
  return false;
}

}  // namespace popnote
