// The first line of the popup: the local date, and the time unless it is exactly midnight.
#ifndef POPNOTE_TIMESTAMP_H_
#define POPNOTE_TIMESTAMP_H_

#include <cstddef>
#include <string>

#include "format_settings.h"
#include "platform.h"

namespace popnote {

inline constexpr size_t kTimestampLimit = 256;

// The date in the short-date picture, then a blank and the time in the long-time picture
// unless hour, minute and second are all 0; at most kTimestampLimit bytes.
std::string TimestampText(const LocalTime& time, const FormatSettings& settings,
                          Platform& platform);

}  // namespace popnote

#endif  // POPNOTE_TIMESTAMP_H_
