#include "timestamp.h"

#include "picture.h"

namespace popnote {

std::string TimestampText(const LocalTime& time, const FormatSettings& settings,
                          Platform& platform) {
  PictureWriter writer(time, settings, platform, kTimestampLimit);
  writer.WritePicture(settings.short_date_picture);
  if (time.hour != 0 || time.minute != 0 || time.second != 0) {
    writer.Append(" ");
    writer.WritePicture(settings.long_time_picture);
  }
  return writer.Text();
}

}  // namespace popnote
