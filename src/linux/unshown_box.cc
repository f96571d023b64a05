#include "unshown_box.h"

#include <cstdio>
#include <cstdlib>

#include "dialog/line_ends.h"
#include "posix/utf8_stepping.h"

namespace popnote {

void UnshownBoxPlatform::ShowMessageBox(const char* text, const char*, uint32_t) {
  std::string box = ValidUtf8(text);
  UseLinuxLineEnds(box.data());
  box.resize(std::char_traits<char>::length(box.c_str()));
  box_ = std::move(box);
}

std::string DisplayProblem() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland == nullptr || *wayland == '\0') return "cannot open the X display";
  return "cannot open the Wayland display or an X display";
}

int WriteWhyAndText(const std::string& why, const char* text) {
  std::fprintf(stderr, "popnote: %s, so the message cannot be shown\n%s\n", why.c_str(), text);
  return 1;
}

int WriteBoxToStandardError(const char* text) { return WriteWhyAndText(DisplayProblem(), text); }

}  // namespace popnote
