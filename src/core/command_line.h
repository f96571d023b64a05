// Cutting the raw command line into numbered parameters.
#ifndef POPNOTE_COMMAND_LINE_H_
#define POPNOTE_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace popnote {

// The parameters of one command line: every token after the program's name, up to the
// first empty token. The line is cut once, front to back; it does not change while the
// program runs, so this gives the same parameters as reading it again from its start for
// each one. The parameters' bytes are kept one after the other in one text, with a table
// of where each one ends, so that even the longest command line, with some 16,000
// parameters, takes two blocks of memory of less than 100 KB together.
class ParameterList {
 public:
  ParameterList(const char* command_line, Platform& platform);

  int ParameterCount() const { return static_cast<int>(ends_.size()); }
  // Parameter number `index`, counted from 1, as a new text; the empty text outside 1 to
  // the count.
  std::string ParameterAt(int index) const { return std::string(ParameterView(index)); }
  // The same bytes without a copy, valid while the list lives.
  std::string_view ParameterView(int index) const {
    if (index < 1 || index > ParameterCount()) return {};
    const size_t number = static_cast<size_t>(index);
    const size_t start = number == 1 ? 0 : ends_[number - 2];
    return std::string_view(bytes_).substr(start, ends_[number - 1] - start);
  }

 private:
  std::string bytes_;  // every parameter, one after the other
  // Where each parameter ends in bytes_. A command line has at most 32,767 characters.
  std::vector<uint32_t> ends_;
};

// Reads the token that starts at or after `position` and moves `position` to the byte
// that ended it. Blanks (bytes 0x01 to 0x20) separate tokens, double quotes group blanks
// into a token and are dropped, and empty quote pairs before a token count for nothing.
// The token is empty only at the end of the line.
std::string ReadToken(const char*& position, Platform& platform);

}  // namespace popnote

#endif  // POPNOTE_COMMAND_LINE_H_
