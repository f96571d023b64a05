#include "options.h"

namespace popnote {
namespace {

// Only ASCII letters change, so the upper-case form keeps every byte position.
char AsciiUpperCase(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 0x20) : byte;
}

// The first position at which `key` stands in the upper-case form of `text`, found
// without making that form.
size_t FindInUpperCase(std::string_view text, std::string_view key) {
  for (size_t at = 0; at + key.size() <= text.size(); ++at) {
    size_t matched = 0;
    while (matched < key.size() && AsciiUpperCase(text[at + matched]) == key[matched]) ++matched;
    if (matched == key.size()) return at;
  }
  return std::string_view::npos;
}

bool IsStrippable(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

}  // namespace

void ExtractOption(std::string_view parameter, std::string_view key, std::string& value) {
  const size_t found = FindInUpperCase(parameter, key);
  if (found == std::string_view::npos) return;
  size_t begin = found + key.size();
  size_t end = parameter.size();
  while (begin < end && IsStrippable(parameter[begin])) ++begin;
  while (end > begin && IsStrippable(parameter[end - 1])) --end;
  value.assign(parameter.substr(begin, end - begin));
}

Options ScanOptions(const ParameterList& parameters) {
  Options options;
  const int count = parameters.ParameterCount();
  for (int index = 1; index <= count; ++index) {
    // The list does not change, so one look at the parameter serves both keys.
    const std::string_view parameter = parameters.ParameterView(index);
    ExtractOption(parameter, kMessageKey, options.MessageText);
    ExtractOption(parameter, kIconKey, options.IconText);
  }
  return options;
}

}  // namespace popnote
