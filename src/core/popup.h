// The program from start to exit: start-up, the option scan, the popup and the failure
// report.
#ifndef POPNOTE_POPUP_H_
#define POPNOTE_POPUP_H_

#include <cstdint>

#include "format_settings.h"
#include "options.h"
#include "platform.h"

namespace popnote {

inline constexpr char kCaption[] = "Pellarion";
inline constexpr char kLineBreak[] = "\r\n";
inline constexpr uint32_t kPlatformWin32Nt = 2;  // VER_PLATFORM_WIN32_NT

// What start-up reads from the system before the main sequence runs.
struct StartupState {
  uint32_t platform_id;
  FormatSettings format_settings;
};

StartupState StartUp(Platform& platform);

// The text of the box: the timestamp line, an empty line, then the message.
std::string PopupText(const std::string& timestamp, const std::string& message);

// Beeps outside the NT family, then shows the message under the time it is read at.
// Shows nothing when the message is empty.
void ShowPopup(Platform& platform, const StartupState& startup, const Options& options);

// The whole run; returns the process's exit code: 0 after a normal run, 1 after the
// failure report.
int RunProgram(Platform& platform);

}  // namespace popnote

#endif  // POPNOTE_POPUP_H_
