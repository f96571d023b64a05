// Cutting the raw command line into numbered parameters.
#ifndef POPNOTE_COMMAND_LINE_H_
#define POPNOTE_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "platform.h"

namespace popnote {

// The parameters of one command line: every token after the program's name, up to the
// first empty token. The line is cut once, front to back; it does not change while the
// program runs, so this gives the same parameters as reading it again from its start for
// each one.
class ParameterList {
 public:
  ParameterList(const char* command_line, Platform& platform);

  int ParameterCount() const { return static_cast<int>(parameters_.size()); }
  // Parameter number `index`, counted from 1; the empty text outside 1 to the count.
  const std::string& ParameterAt(int index) const;

 private:
  std::vector<std::string> parameters_;
};

// Reads the token that starts at or after `position` and moves `position` to the byte
// that ended it. Blanks (bytes 0x01 to 0x20) separate tokens, double quotes group blanks
// into a token and are dropped, and empty quote pairs before a token count for nothing.
// The token is empty only at the end of the line.
std::string ReadToken(const char*& position, Platform& platform);

}  // namespace popnote

#endif  // POPNOTE_COMMAND_LINE_H_
