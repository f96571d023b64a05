#include "untrusted/user_settings.h"

#include <algorithm>
#include <array>

namespace popnote {
namespace {

constexpr std::array<std::string_view, 6> kDisplayAndZoneNames = {
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "TZ", "LANG", "LANGUAGE"};
// The categories of the C library's locales.
constexpr std::array<std::string_view, 13> kLocaleCategoryNames = {
    "LC_ALL",       "LC_CTYPE",       "LC_NUMERIC",       "LC_TIME", "LC_COLLATE",
    "LC_MONETARY",  "LC_MESSAGES",    "LC_PAPER",         "LC_NAME", "LC_ADDRESS",
    "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};
constexpr size_t kLongestName = 17;  // LC_IDENTIFICATION

bool IsSettingName(std::string_view name) {
  return std::find(kDisplayAndZoneNames.begin(), kDisplayAndZoneNames.end(), name) !=
             kDisplayAndZoneNames.end() ||
         std::find(kLocaleCategoryNames.begin(), kLocaleCategoryNames.end(), name) !=
             kLocaleCategoryNames.end();
}

std::string_view NameOf(std::string_view variable) {
  const size_t equals = variable.find('=');
  return equals == std::string_view::npos ? std::string_view() : variable.substr(0, equals);
}

// Whether a variable that starts with `start` may still be a setting once it is whole.
bool MayBeSetting(std::string_view start) {
  const size_t equals = start.find('=');
  if (equals == std::string_view::npos) return start.size() <= kLongestName;
  return IsSettingName(start.substr(0, equals)) &&
         start.size() - equals - 1 <= kLongestSettingValue;
}

bool Has(const Environment& settings, std::string_view name) {
  return std::any_of(settings.begin(), settings.end(),
                     [name](const std::string& kept) { return NameOf(kept) == name; });
}

}  // namespace

void SettingsReader::Take(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\0');
    const std::string_view piece = bytes.substr(0, end);
    if (!passing_over_) {
      variable_.append(piece);
      if (!MayBeSetting(variable_)) {
        variable_.clear();
        passing_over_ = true;
      }
    }
    if (end == std::string_view::npos) return;
    EndVariable();
    bytes.remove_prefix(end + 1);
  }
}

void SettingsReader::EndVariable() {
  const std::string_view name = NameOf(variable_);
  if (!passing_over_ && IsSettingName(name) && !Has(settings_, name)) {
    settings_.push_back(variable_);
  }
  variable_.clear();
  passing_over_ = false;
}

Environment SettingsReader::Settings() {
  EndVariable();
  return settings_;
}

Environment SettingsInBlock(std::string_view block) {
  SettingsReader reader;
  reader.Take(block);
  return reader.Settings();
}

Environment SettingsInList(const std::vector<std::string>& variables) {
  SettingsReader reader;
  for (const std::string& variable : variables) {
    // A variable with a zero inside it is cut there, as the C library would read it.
    reader.Take(std::string_view(variable.c_str()));
    reader.Take(std::string_view("", 1));
  }
  return reader.Settings();
}

bool IsLocaleSetting(std::string_view name) {
  return name == "LANG" || name == "LANGUAGE" ||
         std::find(kLocaleCategoryNames.begin(), kLocaleCategoryNames.end(), name) !=
             kLocaleCategoryNames.end();
}

}  // namespace popnote
