#include "command_line.h"

#include <cstring>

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

// Reads the token that starts at or after `position`, hands its bytes to `take` in runs
// (take(from, to), possibly empty) and returns the position of the byte that ended it.
template <typename Take>
const char* CollectToken(const char* position, Platform& platform, Take take) {
  const char* at = SkipSeparators(position, platform);
  const char* run = at;  // the first byte not yet taken
  while (*at != '\0' && !IsBlank(*at)) {
    if (*at == '"') {
      take(run, at);
      const char* section = platform.NextChar(at);
      at = section;
      while (*at != '\0' && *at != '"') at = platform.NextChar(at);
      take(section, at);
      if (*at == '"') at = platform.NextChar(at);
      run = at;
    } else {
      at = platform.NextChar(at);
    }
  }
  take(run, at);
  return at;
}

}  // namespace

std::string ReadToken(const char*& position, Platform& platform) {
  std::string token;
  position = CollectToken(position, platform,
                          [&token](const char* from, const char* to) { token.append(from, to); });
  return token;
}

ParameterList::ParameterList(const char* command_line, Platform& platform) {
  // The parameters together are never longer than the line, so they are written straight
  // into a text of the line's length, which is cut to size at the end.
  bytes_.resize(std::strlen(command_line));
  char* const first = bytes_.data();
  char* end = first;
  const auto take = [&end](const char* from, const char* to) {
    while (from != to) *end++ = *from++;
  };
  const char* position = CollectToken(command_line, platform, take);  // the program's name
  end = first;
  for (;;) {
    char* const start = end;
    position = CollectToken(position, platform, take);
    if (end == start) break;
    ends_.push_back(static_cast<uint32_t>(end - first));
  }
  bytes_.resize(static_cast<size_t>(end - first));
}

}  // namespace popnote
