#include "options.h"

namespace popnote {
namespace {

// Only ASCII letters change: the copy keeps every byte position of the original.
std::string AsciiUpperCase(std::string text) {
  for (char& byte : text) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 0x20);
  }
  return text;
}

bool IsStrippable(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

}  // namespace

void ExtractOption(const std::string& parameter, const std::string& key, std::string& value) {
  const size_t found = AsciiUpperCase(parameter).find(key);
  if (found == std::string::npos) return;
  size_t begin = found + key.size();
  size_t end = parameter.size();
  while (begin < end && IsStrippable(parameter[begin])) ++begin;
  while (end > begin && IsStrippable(parameter[end - 1])) --end;
  value.assign(parameter, begin, end - begin);
}

Options ScanOptions(const ParameterList& parameters) {
  Options options;
  const int count = parameters.ParameterCount();
  const std::string message_key = kMessageKey;
  const std::string icon_key = kIconKey;
  for (int index = 1; index <= count; ++index) {
    ExtractOption(parameters.ParameterAt(index), message_key, options.MessageText);
    ExtractOption(parameters.ParameterAt(index), icon_key, options.IconText);
  }
  return options;
}

}  // namespace popnote
