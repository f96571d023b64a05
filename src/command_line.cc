/*
 * Reading moves one pointer forward through the line. Separators are skipped first, then runs of
 * bytes are copied into a token until an unquoted blank or the terminating zero. The list carries
 * on from where the last token ended, so no byte is read for two tokens.
 */
#include "command_line.h"

namespace popnote {
namespace {

bool IsBlank(char byte) { return byte >= 0x01 && byte <= 0x20; }

const char* SkipSeparators(const char* position, Platform& platform) {
  for (;;) {
    while (IsBlank(*position)) position = platform.NextChar(position);
    if (position[0] != '"' || position[1] != '"') return position;
    position += 2;
  }
}

}  // namespace

// Quotes may open and close inside a token, and the pieces are joined: /M:"a b"c gives /M:a bc.
std::string ReadToken(const char*& position, Platform& platform) {
  const char* at = SkipSeparators(position, platform);
  std::string token;
  while (*at != '\0' && !IsBlank(*at)) {
    if (*at == '"') {
      const char* section = platform.NextChar(at);
      at = section;
      while (*at != '\0' && *at != '"') at = platform.NextChar(at);
      token.append(section, at);
      // An unclosed quote runs to the end of the line, and the terminating zero must not be
      // stepped over.
      if (*at == '"') at = platform.NextChar(at);
    } else {
      const char* next = platform.NextChar(at);
      token.append(at, next);
      at = next;
    }
  }
  position = at;
  return token;
}

ParameterList::ParameterList(const char* command_line, Platform& platform) {
  const char* position = command_line;
  ReadToken(position, platform);  // the program's name
  for (;;) {
    std::string token = ReadToken(position, platform);
    if (token.empty()) break;
    parameters_.push_back(std::move(token));
  }
}

const std::string& ParameterList::ParameterAt(int index) const {
  // Static, because the caller receives a reference that must outlive this call.
  static const std::string kEmpty;
  if (index < 1 || index > ParameterCount()) return kEmpty;
  return parameters_[static_cast<size_t>(index) - 1];
}

}  // namespace popnote
