// popnote's first line in every locale installed on this machine (`locale -a`), read as
// the program reads it: LC_TIME set to the locale, the strings read and mapped, and the
// line written by the core at fixed moments. The line, and every name that other months
// and days would show, must be UTF-8; the line must hold every field of the date; and
// where the locale's formats use nothing outside the mapping that docs/linux.md describes,
// it must be what strftime writes for D_FMT and T_FMT.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <regex>
#include <string>
#include <vector>

#include "format_settings.h"
#include "linux_fake_platform.h"
#include "picture.h"
#include "posix/locale_posix.h"
#include "timestamp.h"

namespace popnote {
namespace {

// A Sunday afternoon and small hours, a Tuesday morning and a Thursday night: days and
// months of one and two digits, hours on both sides of noon.
constexpr LocalTime kMoments[] = {
    {2024, 6, 0, 9, 15, 4, 5, 0},
    {2024, 6, 0, 9, 3, 4, 5, 0},
    {2024, 1, 2, 2, 9, 8, 7, 0},
    {2024, 11, 4, 28, 23, 45, 56, 0},
};

std::vector<std::string> InstalledLocales() {
  std::vector<std::string> names;
  FILE* list = popen("locale -a", "r");
  if (list == nullptr) return names;
  char name[256];
  while (std::fgets(name, sizeof name, list) != nullptr) {
    std::string line(name);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) names.push_back(line);
  }
  pclose(list);
  return names;
}

std::string ToUtf8(const std::wstring& text) {
  std::string utf8;
  for (const wchar_t wide : text) {
    const auto code = static_cast<uint32_t>(wide);
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (code >> 18));
      utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return utf8;
}

// The C library's own reading of a locale, through its wide characters, so that it takes
// nothing from the code under test.
class LibraryLocale {
 public:
  explicit LibraryLocale(const std::string& name)
      : locale_(newlocale(LC_ALL_MASK, name.c_str(), locale_t{})) {}
  ~LibraryLocale() {
    if (locale_ != locale_t{}) freelocale(locale_);
  }
  LibraryLocale(const LibraryLocale&) = delete;
  LibraryLocale& operator=(const LibraryLocale&) = delete;

  bool Valid() const { return locale_ != locale_t{}; }

  // A text of the locale, such as D_FMT, in UTF-8, or its raw bytes where the locale's
  // codeset cannot read it.
  std::string Text(nl_item item) const { return Wide(nl_langinfo_l(item, locale_)); }

  // What strftime writes for `format`, a text of the locale in its own codeset.
  std::string Strftime(nl_item format, const LocalTime& time) const {
    tm moment{};
    moment.tm_year = time.year - 1900;
    moment.tm_mon = time.month - 1;
    moment.tm_mday = time.day;
    moment.tm_wday = time.day_of_week;
    moment.tm_hour = time.hour;
    moment.tm_min = time.minute;
    moment.tm_sec = time.second;
    char written[512];
    const size_t length =
        strftime_l(written, sizeof written, nl_langinfo_l(format, locale_), &moment, locale_);
    return Wide(std::string(written, length));
  }

 private:
  std::string Wide(const std::string& text) const {
    const locale_t previous = uselocale(locale_);
    std::wstring wide(text.size(), L'\0');
    const size_t length = std::mbstowcs(wide.data(), text.c_str(), wide.size());
    uselocale(previous);
    if (length == static_cast<size_t>(-1)) return text;
    wide.resize(length);
    return ToUtf8(wide);
  }

  locale_t locale_;
};

bool IsUtf8(const std::string& text) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  const locale_t previous = uselocale(utf8);
  const bool valid = std::mbstowcs(nullptr, text.c_str(), 0) != static_cast<size_t>(-1);
  uselocale(previous);
  freelocale(utf8);
  return valid;
}

// The runs of ASCII digits in `text`.
std::vector<std::string> Numbers(const std::string& text) {
  std::vector<std::string> numbers;
  static const std::regex kDigits("[0-9]+");
  for (auto match = std::sregex_iterator(text.begin(), text.end(), kDigits);
       match != std::sregex_iterator(); ++match) {
    numbers.push_back(match->str());
  }
  return numbers;
}

bool HasNumber(const std::vector<std::string>& numbers, unsigned value, bool two_digits) {
  const std::string plain = std::to_string(value);
  const std::string padded = value < 10 ? "0" + plain : plain;
  for (const std::string& number : numbers) {
    if (number == plain || number == padded || (two_digits && number == plain.substr(2))) {
      return true;
    }
  }
  return false;
}

// A date format that the mapping writes as strftime does: only numbers without blank
// padding or native digits, the year in full (also as %C%y) or in two digits, names
// without a change of case, and literal text.
bool DateWithinMapping(const std::string& format) {
  static const std::regex kMapped("([^%]|%-?[dmyYbhBaADF]|%C%y|%%)*");
  return std::regex_match(format, kMapped);
}

// A time format that the mapping writes as strftime does: hour, minute and second with one
// separator of one byte, on a 12-hour clock with the marker before or after, one blank
// apart, and texts for both markers.
bool TimeWithinMapping(const std::string& format, const std::string& format_12_hour,
                       bool markers_given) {
  static const std::regex k24Hour("%-?H([^%])%M\\1%S");
  static const std::regex k12Hour("(%p )?%-?I([^%])%M\\2%S( %p)?");
  if (format == "%T") return true;
  if (format == "%r") return TimeWithinMapping(format_12_hour, format_12_hour, markers_given);
  std::smatch match;
  if (std::regex_match(format, k24Hour)) return true;
  return std::regex_match(format, match, k12Hour) && match[1].matched != match[3].matched &&
         markers_given;
}

class EveryLocaleTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { ASSERT_NE(setlocale(LC_TIME, GetParam().c_str()), nullptr); }
  void TearDown() override { setlocale(LC_TIME, "C"); }
};

TEST_P(EveryLocaleTest, WritesTheFirstLine) {
  const LibraryLocale library(GetParam());
  ASSERT_TRUE(library.Valid());
  LinuxFakePlatform platform;
  platform.locale = MapLocaleItems(ReadPosixTimeLocale());
  // Every name and text, also those that the fixed moments do not show.
  for (const auto& [item, text] : platform.locale) {
    EXPECT_TRUE(IsUtf8(text)) << "item 0x" << std::hex << static_cast<uint32_t>(item) << ": "
                              << text;
  }
  const FormatSettings settings = ReadFormatSettings(platform);
  const bool markers_given = !library.Text(AM_STR).empty() && !library.Text(PM_STR).empty();
  const bool mapped =
      DateWithinMapping(library.Text(D_FMT)) &&
      TimeWithinMapping(library.Text(T_FMT), library.Text(T_FMT_AMPM), markers_given);

  for (const LocalTime& moment : kMoments) {
    SCOPED_TRACE(testing::Message() << moment.day << "." << moment.month << ". " << moment.hour
                                    << ":" << moment.minute);
    const std::string line = TimestampText(moment, settings, platform);
    EXPECT_TRUE(IsUtf8(line)) << line;

    // The date is the line before its blank and time.
    PictureWriter time(moment, settings, platform, kTimestampLimit);
    time.WritePicture(settings.long_time_picture);
    const std::string time_text = " " + time.Text();
    ASSERT_GT(line.size(), time_text.size());
    ASSERT_EQ(line.substr(line.size() - time_text.size()), time_text) << line;
    const std::string date = line.substr(0, line.size() - time_text.size());
    const std::vector<std::string> numbers = Numbers(date);
    EXPECT_TRUE(HasNumber(numbers, moment.day, false)) << date;
    EXPECT_TRUE(HasNumber(numbers, moment.year, true)) << date;
    EXPECT_TRUE(HasNumber(numbers, moment.month, false) ||
                date.find(library.Text(ABMON_1 + moment.month - 1)) != std::string::npos ||
                date.find(library.Text(MON_1 + moment.month - 1)) != std::string::npos)
        << date;
    if (platform.locale.count(LocaleItem::kShortDate) == 0) {
      // The default picture, with the default separator.
      EXPECT_EQ(date, std::to_string(moment.month) + "/" + std::to_string(moment.day) + "/" +
                          std::to_string(moment.year % 100));
    }

    if (mapped) {
      EXPECT_EQ(line, library.Strftime(D_FMT, moment) + " " + library.Strftime(T_FMT, moment));
    }
  }
}

std::string LocaleTestName(const testing::TestParamInfo<std::string>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char byte : info.param) {
    name += std::isalnum(static_cast<unsigned char>(byte)) ? byte : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Installed, EveryLocaleTest, testing::ValuesIn(InstalledLocales()),
                         LocaleTestName);

}  // namespace
}  // namespace popnote
