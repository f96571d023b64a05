// Cutting the command line into parameters, and the option scan over them, on any line
// and any double-byte rule.
//
// Input: the command line (up to its first zero byte) from the front, the double-byte
// rule from the back (see ConsumeLeadByteRule).
//
// Properties:
// - the one-pass cut (ParameterList) gives the parameters that reading the line again
//   from its start for each one gives: the count is the number of tokens after token 0
//   up to the first empty one, and parameter i is token i;
// - the parameters are those that the cutting rules, written out again here as a small
//   state machine, give;
// - each value of the scan is the stripped rest, after the key, of the last parameter
//   holding the key, or empty when no parameter holds it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "fuzz_support.h"
#include "options.h"

namespace popnote {
namespace {

// Parameter `index` by reading the line from its start: token 0 is the program's name,
// and the first empty token ends the parameters.
std::string ReReadParameter(const char* line, int index, Platform& platform) {
  const char* position = line;
  ReadToken(position, platform);
  std::string token;
  for (int read = 1; read <= index; ++read) {
    token = ReadToken(position, platform);
    if (token.empty()) break;
  }
  return token;
}

int ReReadCount(const char* line, Platform& platform) {
  const char* position = line;
  ReadToken(position, platform);
  int count = 0;
  while (!ReadToken(position, platform).empty()) ++count;
  return count;
}

bool IsBlank(char byte) { return byte >= 0x01 && byte <= 0x20; }

// The cutting rules as a state machine over the bytes: outside quotes a blank ends the
// token and a quote starts a section; inside, only a quote ends the section; between
// tokens, blanks and empty quote pairs are passed over.
std::vector<std::string> CutByTheRules(std::string_view line, const LeadByteRule& is_lead_byte) {
  std::vector<std::string> tokens;
  size_t at = 0;
  for (;;) {
    for (;;) {
      if (at < line.size() && IsBlank(line[at])) {
        ++at;
      } else if (at + 1 < line.size() && line[at] == '"' && line[at + 1] == '"') {
        at += 2;
      } else {
        break;
      }
    }
    std::string token;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      if (line[at] == '"') {
        quoted = !quoted;
        ++at;
      } else {
        const size_t length = CharLength(line, at, is_lead_byte);
        token.append(line.substr(at, length));
        at += length;
      }
    }
    if (token.empty() && !tokens.empty()) return tokens;
    tokens.push_back(token);
  }
}

std::string AsciiUpper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte & ~0x20) : byte;
  });
  return text;
}

std::string_view Stripped(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// The value the scan should give for `key`: taken from the last parameter that holds it.
std::string ExpectedValue(const std::vector<std::string>& parameters, std::string_view key) {
  for (auto parameter = parameters.rbegin(); parameter != parameters.rend(); ++parameter) {
    const size_t found = AsciiUpper(*parameter).find(key);
    if (found != std::string::npos) {
      return std::string(Stripped(std::string_view(*parameter).substr(found + key.size())));
    }
  }
  return std::string();
}

}  // namespace
}  // namespace popnote

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace popnote;
  FuzzedDataProvider input(data, size);
  FakePlatform platform;
  platform.is_lead_byte = ConsumeLeadByteRule(input);
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  const char* line = bytes.c_str();

  const ParameterList parameters(line, platform);
  const int count = parameters.ParameterCount();
  FUZZ_CHECK(count == ReReadCount(line, platform));
  // Reading again from the start costs a pass over the line per parameter; past a dozen
  // parameters, the first eight and the last four stand for the rest.
  for (int index = 1; index <= count; ++index) {
    if (index > 8 && index <= count - 4) index = count - 3;
    FUZZ_CHECK(parameters.ParameterAt(index) == ReReadParameter(line, index, platform));
  }
  FUZZ_CHECK(parameters.ParameterAt(0).empty());
  FUZZ_CHECK(parameters.ParameterAt(-1).empty());
  FUZZ_CHECK(parameters.ParameterAt(count + 1).empty());

  const std::vector<std::string> tokens = CutByTheRules(line, platform.is_lead_byte);
  FUZZ_CHECK(static_cast<size_t>(count) + 1 == tokens.size());
  std::vector<std::string> cut;
  for (int index = 1; index <= count; ++index) {
    FUZZ_CHECK(!parameters.ParameterAt(index).empty());
    FUZZ_CHECK(parameters.ParameterAt(index) == tokens[static_cast<size_t>(index)]);
    cut.push_back(parameters.ParameterAt(index));
  }

  const Options options = ScanOptions(parameters);
  FUZZ_CHECK(options.MessageText == ExpectedValue(cut, kMessageKey));
  FUZZ_CHECK(options.IconText == ExpectedValue(cut, kIconKey));
  return 0;
}
