#include "failure_report.h"

#include <cstring>

namespace popnote {
namespace {

// Appends to a fixed buffer, dropping what does not fit and keeping it zero-ended.
class BoundedText {
 public:
  BoundedText(char* buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }

  void Append(const char* text) {
    while (*text != '\0' && length_ + 1 < size_) buffer_[length_++] = *text++;
    buffer_[length_] = '\0';
  }

  void AppendHex8(uint32_t value) {
    char digits[9];
    for (int i = 7; i >= 0; --i) {
      digits[i] = "0123456789ABCDEF"[value & 0xF];
      value >>= 4;
    }
    digits[8] = '\0';
    Append(digits);
  }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

// The part of `path` after its last backslash. A double-byte character is stepped over
// whole: its trail byte may be 0x5C, the backslash's code, as in the Japanese ソ (83 5C).
const char* FileNamePart(const char* path, Platform& platform) {
  const char* name = path;
  for (const char* position = path; *position != '\0';) {
    const char* next = platform.NextChar(position);
    if (*position == '\\') name = next;
    position = next;
  }
  return name;
}

}  // namespace

FailureReport::FailureReport(Platform& platform, const char* failure_class,
                             const FailureOrigin& origin, const char* message) {
  BoundedText report(text, sizeof text);
  report.Append("Exception ");
  report.Append(failure_class);
  report.Append(" in module ");
  report.Append(FileNamePart(origin.module_path, platform));
  report.Append(" at ");
  report.AppendHex8(origin.offset);
  report.Append(".\r\n");
  report.Append(message);
  const size_t message_length = std::strlen(message);
  if (message_length == 0 || message[message_length - 1] != '.') report.Append(".");
  report.Append("\r\n");
}

void ReportOutOfMemory(Platform& platform) {
  const FailureReport report(platform, "EOutOfMemory", platform.OriginOfFailure(), "Out of memory");
  platform.ShowMessageBox(report.text, kFailureCaption, kFailureStyle);
}

}  // namespace popnote
