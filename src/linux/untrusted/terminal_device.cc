#include "untrusted/terminal_device.h"

#include <fcntl.h>
#include <unistd.h>

namespace popnote {
namespace {

bool IsDeviceNameCharacter(char character) {
  return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
         (character >= '0' && character <= '9') || character == '/' || character == '_' ||
         character == '-';
}

}  // namespace

std::string TerminalDevice(const std::string& tty) {
  // No dot is a device name's character, so no name climbs out of /dev.
  if (tty.empty() || tty.front() == '/') return {};
  for (const char character : tty) {
    if (!IsDeviceNameCharacter(character)) return {};
  }
  return "/dev/" + tty;
}

int OpenTerminal(const std::string& tty) {
  const std::string device = TerminalDevice(tty);
  if (device.empty()) return -1;
  const int terminal = open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (terminal >= 0 && !isatty(terminal)) {
    close(terminal);
    return -1;
  }
  return terminal;
}

}  // namespace popnote
