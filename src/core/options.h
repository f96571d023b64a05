// The command-line options "/M:" (message) and "/I:" (icon number).
#ifndef POPNOTE_OPTIONS_H_
#define POPNOTE_OPTIONS_H_

#include <string>
#include <string_view>

#include "command_line.h"

namespace popnote {

// The two values the option scan fills; both stay empty when their option is not given.
struct Options {
  std::string MessageText;
  std::string IconText;
};

inline constexpr char kMessageKey[] = "/M:";
inline constexpr char kIconKey[] = "/I:";

// If `key` (upper case) occurs in `parameter` in any letter case, overwrites `value` with
// everything after its first occurrence, stripped of bytes 0x00 to 0x20 at both ends;
// otherwise leaves `value` as it is.
void ExtractOption(std::string_view parameter, std::string_view key, std::string& value);

// Tries both keys on every parameter in turn, so the last parameter holding a key wins.
Options ScanOptions(const ParameterList& parameters);

}  // namespace popnote

#endif  // POPNOTE_OPTIONS_H_
