// Writing a date and time by a picture such as "M/d/yyyy" or "h:mm:ss AMPM".
#ifndef POPNOTE_PICTURE_H_
#define POPNOTE_PICTURE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "format_settings.h"
#include "platform.h"

namespace popnote {

// Appends rendered pictures to one text that never grows beyond `limit` bytes: what does
// not fit is dropped, and a double-byte character is never cut in half.
class PictureWriter {
 public:
  PictureWriter(const LocalTime& time, const FormatSettings& settings, Platform& platform,
                size_t limit);

  // Renders `picture`; letters are case-insensitive and a run of the same letter is one
  // token. Pictures that name other pictures (c, t, ddddd) write nothing.
  void WritePicture(const std::string& picture);
  // Appends `text` unchanged.
  void Append(std::string_view text);

  const std::string& Text() const { return text_; }

 private:
  class Pass;

  void AppendNumber(uint32_t value, size_t width);
  void AppendEra(const char* system_picture);

  const LocalTime& time_;
  const FormatSettings& settings_;
  Platform& platform_;
  const size_t limit_;
  bool full_ = false;
  std::string text_;
};

}  // namespace popnote

#endif  // POPNOTE_PICTURE_H_
