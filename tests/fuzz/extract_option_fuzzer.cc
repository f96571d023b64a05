// Taking one option's value out of one parameter, on any parameter, key and former value.
//
// Input: from the back, a byte that picks the key ("/M:", "/I:", or one or three bytes
// from the front, upper-cased as every key is written) and a byte giving the length of
// the value the variable holds before; from the front, that value, and the parameter as
// the rest.
//
// Properties:
// - when the key does not occur in the upper-case copy of the parameter, the value keeps
//   its former bytes exactly;
// - otherwise it is the parameter's own rest after the first occurrence of the key, with
//   every byte up to 0x20 stripped from both ends: no such byte is left at either end,
//   and everything between is kept as written.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "options.h"

namespace popnote {
namespace {

std::string ConsumeKey(FuzzedDataProvider& input) {
  std::string key;
  switch (input.ConsumeIntegral<uint8_t>() % 4) {
    case 0:
      return kMessageKey;
    case 1:
      return kIconKey;
    case 2:
      key = input.ConsumeBytesAsString(1);
      break;
    default:
      key = input.ConsumeBytesAsString(3);
      break;
  }
  for (char& byte : key) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
  }
  return key;
}

// The 0-based position of the first occurrence of `key` in `parameter` with its letters
// a to z taken as capitals, found byte by byte; npos when there is none.
size_t FindInUpperCase(std::string_view parameter, std::string_view key) {
  for (size_t start = 0; start + key.size() <= parameter.size(); ++start) {
    size_t matched = 0;
    while (matched < key.size()) {
      unsigned char byte = static_cast<unsigned char>(parameter[start + matched]);
      if (byte >= 0x61 && byte <= 0x7A) byte = static_cast<unsigned char>(byte - 0x20);
      if (byte != static_cast<unsigned char>(key[matched])) break;
      ++matched;
    }
    if (matched == key.size()) return start;
  }
  return std::string_view::npos;
}

bool IsStrippable(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

}  // namespace
}  // namespace popnote

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace popnote;
  FuzzedDataProvider input(data, size);
  const std::string key = ConsumeKey(input);
  if (key.empty()) return 0;
  const std::string before = input.ConsumeBytesAsString(input.ConsumeIntegral<uint8_t>());
  const std::string parameter = input.ConsumeRemainingBytesAsString();

  std::string value = before;
  ExtractOption(parameter, key, value);

  const size_t found = FindInUpperCase(parameter, key);
  if (found == std::string_view::npos) {
    FUZZ_CHECK(value == before);
    return 0;
  }
  const std::string_view rest = std::string_view(parameter).substr(found + key.size());
  size_t begin = 0;
  while (begin < rest.size() && IsStrippable(rest[begin])) ++begin;
  size_t end = rest.size();
  while (end > begin && IsStrippable(rest[end - 1])) --end;
  FUZZ_CHECK(value == rest.substr(begin, end - begin));
  FUZZ_CHECK(value.empty() || (!IsStrippable(value.front()) && !IsStrippable(value.back())));
  return 0;
}
