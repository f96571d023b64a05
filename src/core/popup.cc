#include "popup.h"

#include <new>

#include "command_line.h"
#include "constants.h"
#include "failure_report.h"
#include "icon_style.h"
#include "timestamp.h"

namespace popnote {

StartupState StartUp(Platform& platform) {
  return StartupState{platform.PlatformId(), ReadFormatSettings(platform)};
}

std::string PopupText(const std::string& timestamp, const std::string& message) {
  std::string text = timestamp;
  text += kLineBreak;
  text += kLineBreak;
  text += message;
  return text;
}

void ShowPopup(Platform& platform, const StartupState& startup, const Options& options) {
  if (options.MessageText.empty()) return;
  const uint32_t style = MessageBoxStyle(IconNumber(options.IconText));
  // The beep comes first, so the time shown is read after it.
  if (startup.platform_id != kPlatformWin32Nt) platform.Beep();
  const std::string timestamp = TimestampText(platform.Now(), startup.format_settings, platform);
  platform.ShowMessageBox(PopupText(timestamp, options.MessageText).c_str(), kCaption, style);
}

int RunProgram(Platform& platform) {
  int exit_code = 0;
  try {
    const StartupState startup = StartUp(platform);
    Constants::SetUp();
    const ParameterList parameters(platform.CommandLine(), platform);
    ShowPopup(platform, startup, ScanOptions(parameters));
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(platform);
    exit_code = 1;
  }
  Constants::Release();
  return exit_code;
}

}  // namespace popnote
