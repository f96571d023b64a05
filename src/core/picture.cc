#include "picture.h"

#include "text_stepping.h"

namespace popnote {
namespace {

char UpperCase(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 0x20) : byte;
}

bool IsAsciiLetter(char byte) { return UpperCase(byte) >= 'A' && UpperCase(byte) <= 'Z'; }

bool StartsWithAnyCase(std::string_view text, size_t at, std::string_view upper_case) {
  if (text.size() - at < upper_case.size()) return false;
  for (size_t i = 0; i < upper_case.size(); ++i) {
    if (UpperCase(text[at + i]) != upper_case[i]) return false;
  }
  return true;
}

bool StartsMarker(std::string_view picture, size_t at) {
  return StartsWithAnyCase(picture, at, "AM/PM") || StartsWithAnyCase(picture, at, "A/P") ||
         StartsWithAnyCase(picture, at, "AMPM");
}

size_t Shorter(size_t a, size_t b) { return a < b ? a : b; }

template <size_t N>
const std::string& NameAt(const std::array<std::string, N>& names, size_t index) {
  static const std::string kNone;
  return index < N ? names[index] : kNone;
}

}  // namespace

// One picture's walk from left to right, with the state that lives only as long as it:
// whether the hour is on a 12-hour clock, and the last letter token (an m right after an
// h means minutes).
class PictureWriter::Pass {
 public:
  Pass(PictureWriter& writer, const std::string& picture) : writer_(writer), picture_(picture) {}

  void Run() {
    while (at_ < picture_.size()) WriteToken();
  }

 private:
  size_t CharLength(size_t at) const { return CharLengthAt(picture_, at, writer_.platform_); }

  size_t TakeRun() {
    const size_t start = at_;
    while (at_ < picture_.size() && picture_[at_] == picture_[start]) ++at_;
    return at_ - start;
  }

  // True when, after the hour token, the first "a" outside quotes and before any further
  // hour token starts an AM/PM marker.
  bool MarkerFollows() const {
    size_t at = at_;
    while (at < picture_.size()) {
      const char byte = picture_[at];
      if (byte == '"' || byte == '\'') {
        at = QuoteEnd(at);
      } else if (CharLength(at) == 1 && (byte == 'a' || byte == 'A')) {
        return StartsMarker(picture_, at);
      } else if (CharLength(at) == 1 && (byte == 'h' || byte == 'H')) {
        return false;
      }
      at += CharLength(at);
    }
    return false;
  }

  void WriteToken() {
    const size_t length = CharLength(at_);
    if (length > 1) {
      writer_.Append(std::string_view(picture_).substr(at_, length));
      at_ += length;
      return;
    }
    char token = UpperCase(picture_[at_]);
    if (IsAsciiLetter(token)) {
      if (token == 'M' && last_letter_ == 'H') token = 'N';
      last_letter_ = token;
    }
    const LocalTime& time = writer_.time_;
    const FormatSettings& settings = writer_.settings_;
    switch (token) {
      case 'Y':
        if (TakeRun() <= 2) {
          writer_.AppendNumber(time.year % 100u, 2);
        } else {
          writer_.AppendNumber(time.year, 4);
        }
        break;
      case 'M': {
        const size_t run = TakeRun();
        if (run <= 2) {
          writer_.AppendNumber(time.month, run);
        } else {
          const auto& names = run == 3 ? settings.short_month_names : settings.long_month_names;
          writer_.Append(NameAt(names, time.month - 1u));
        }
        break;
      }
      case 'D': {
        const size_t run = TakeRun();
        if (run <= 2) {
          writer_.AppendNumber(time.day, run);
        } else if (run <= 4) {
          const auto& names = run == 3 ? settings.short_day_names : settings.long_day_names;
          writer_.Append(NameAt(names, time.day_of_week));
        }
        break;
      }
      case 'H': {
        const size_t run = TakeRun();
        if (MarkerFollows()) twelve_hour_ = true;
        uint32_t hour = time.hour;
        if (twelve_hour_ && hour == 0) hour = 12;
        if (twelve_hour_ && hour > 12) hour -= 12;
        writer_.AppendNumber(hour, Shorter(run, 2));
        break;
      }
      case 'N':
        writer_.AppendNumber(time.minute, Shorter(TakeRun(), 2));
        break;
      case 'S':
        writer_.AppendNumber(time.second, Shorter(TakeRun(), 2));
        break;
      case 'Z':
        writer_.AppendNumber(time.milliseconds, Shorter(TakeRun(), 3));
        break;
      case 'A':
        WriteMarkerOrDayName();
        break;
      case 'G':
        writer_.AppendEra(TakeRun() == 1 ? "g" : "gg");
        break;
      case 'E': {
        const size_t run = TakeRun();
        writer_.AppendEra(run == 1 ? "y" : run == 2 ? "yy" : "yyyy");
        break;
      }
      case 'C':
      case 'T':
        TakeRun();
        break;
      case '/':
        writer_.Append(settings.date_separator);
        ++at_;
        break;
      case ':':
        writer_.Append(settings.time_separator);
        ++at_;
        break;
      case '"':
      case '\'':
        WriteQuoted();
        break;
      default:
        writer_.Append(std::string_view(picture_).substr(at_, 1));
        ++at_;
        break;
    }
  }

  void WriteMarkerOrDayName() {
    const bool afternoon = writer_.time_.hour >= 12;
    const std::string_view picture = picture_;
    const FormatSettings& settings = writer_.settings_;
    if (StartsWithAnyCase(picture, at_, "AM/PM")) {
      writer_.Append(picture.substr(at_ + (afternoon ? 3 : 0), 2));
      at_ += 5;
      twelve_hour_ = true;
    } else if (StartsWithAnyCase(picture, at_, "A/P")) {
      writer_.Append(picture.substr(at_ + (afternoon ? 2 : 0), 1));
      at_ += 3;
      twelve_hour_ = true;
    } else if (StartsWithAnyCase(picture, at_, "AMPM")) {
      writer_.Append(afternoon ? settings.pm_text : settings.am_text);
      at_ += 4;
      twelve_hour_ = true;
    } else if (StartsWithAnyCase(picture, at_, "AAAA")) {
      writer_.Append(NameAt(settings.long_day_names, writer_.time_.day_of_week));
      at_ += 4;
    } else if (StartsWithAnyCase(picture, at_, "AAA")) {
      writer_.Append(NameAt(settings.short_day_names, writer_.time_.day_of_week));
      at_ += 3;
    } else {
      writer_.Append(picture.substr(at_, 1));
      ++at_;
    }
  }

  // The position of the quote that closes the one at `open`, or the end of the picture.
  size_t QuoteEnd(size_t open) const {
    size_t at = open + 1;
    while (at < picture_.size() && picture_[at] != picture_[open]) at += CharLength(at);
    return at;
  }

  // Text between a pair of quotes is copied as it stands; an unclosed quote runs to the end.
  void WriteQuoted() {
    const size_t end = QuoteEnd(at_);
    writer_.Append(std::string_view(picture_).substr(at_ + 1, end - at_ - 1));
    at_ = end < picture_.size() ? end + 1 : end;
  }

  PictureWriter& writer_;
  const std::string& picture_;
  size_t at_ = 0;
  bool twelve_hour_ = false;
  char last_letter_ = 0;
};

PictureWriter::PictureWriter(const LocalTime& time, const FormatSettings& settings,
                             Platform& platform, size_t limit)
    : time_(time), settings_(settings), platform_(platform), limit_(limit) {}

void PictureWriter::WritePicture(const std::string& picture) { Pass(*this, picture).Run(); }

void PictureWriter::Append(std::string_view text) {
  if (full_) return;
  if (text_.size() + text.size() <= limit_) {
    text_.append(text);
    return;
  }
  size_t at = 0;
  while (at < text.size()) {
    const size_t length = CharLengthAt(text, at, platform_);
    if (text_.size() + length > limit_) break;
    text_.append(text.substr(at, length));
    at += length;
  }
  full_ = true;
}

void PictureWriter::AppendNumber(uint32_t value, size_t width) {
  // Filled from the back; the zero after the digits keeps the text ended for stepping.
  char digits[16] = {};
  char* first = digits + sizeof digits - 1;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (static_cast<size_t>(digits + sizeof digits - 1 - first) < width) *--first = '0';
  Append(std::string_view(first, static_cast<size_t>(digits + sizeof digits - 1 - first)));
}

void PictureWriter::AppendEra(const char* system_picture) {
  const std::optional<std::string> era = platform_.EraText(time_, system_picture);
  if (era) Append(*era);
}

}  // namespace popnote
