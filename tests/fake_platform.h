// A platform made of plain data for the unit tests: a command line, a lead-byte rule for
// double-byte characters, a version, a clock and locale items, with every call that shows
// something to the user recorded in order.
#ifndef POPNOTE_TESTS_FAKE_PLATFORM_H_
#define POPNOTE_TESTS_FAKE_PLATFORM_H_

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform.h"

namespace popnote {

class FakePlatform : public Platform {
 public:
  struct Box {
    std::string text;
    std::string caption;
    uint32_t style;
  };

  // The command line, the program's name included.
  std::string command_line = "Popnote.exe";
  // Bytes that start a double-byte character; none by default, as in code page 1252.
  std::function<bool(unsigned char)> is_lead_byte = [](unsigned char) { return false; };
  uint32_t platform_id = 2;
  LocalTime now = {2024, 6, 0, 9, 15, 4, 5, 0};
  uint32_t locale_id = 0x0409;
  // Locale items that answer; every other query fails.
  std::map<LocaleItem, std::string> locale;
  // Era texts by the formatter's picture; every other picture fails.
  std::map<std::string, std::string> era_texts;
  FailureOrigin failure_origin = {"C:\\Pellarion\\Popnote.exe", 0x1234};

  // What the program did, in order: "beep", "clock", "box".
  std::vector<std::string> events;
  std::vector<Box> boxes;

  // The locale items of US English with a 12-hour clock.
  void UseUnitedStatesEnglish();

  const char* CommandLine() override { return command_line.c_str(); }
  const char* NextChar(const char* position) override;
  uint32_t PlatformId() override { return platform_id; }
  LocalTime Now() override;
  uint32_t LocaleId() override { return locale_id; }
  std::optional<std::string> LocaleInfo(LocaleItem item, size_t buffer_size) override;
  std::optional<std::string> EraText(const LocalTime& time, const char* picture) override;
  void Beep() override { events.push_back("beep"); }
  void ShowMessageBox(const char* text, const char* caption, uint32_t style) override;
  FailureOrigin OriginOfFailure() override { return failure_origin; }
};

// The lead bytes of code page 932 (Shift JIS).
bool IsShiftJisLeadByte(unsigned char byte);

}  // namespace popnote

#endif  // POPNOTE_TESTS_FAKE_PLATFORM_H_
