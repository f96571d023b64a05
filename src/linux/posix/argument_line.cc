#include "posix/argument_line.h"

#include <string_view>

namespace popnote {
namespace {

constexpr char kProgramName[] = "popnote";

bool IsBlank(char byte) { return byte >= 0x01 && byte <= 0x20; }

std::string WithoutQuotes(std::string_view argument) {
  std::string result;
  result.reserve(argument.size());
  for (const char byte : argument) {
    if (byte != '"') result += byte;
  }
  return result;
}

void AppendArgument(std::string& line, const std::string& argument) {
  bool holds_blank = false;
  for (const char byte : argument) holds_blank = holds_blank || IsBlank(byte);
  if (holds_blank) {
    line += '"';
    line += argument;
    line += '"';
  } else {
    line += argument;
  }
}

}  // namespace

std::string CommandLineFromArguments(int count, const char* const* arguments) {
  std::string name = count > 0 ? WithoutQuotes(arguments[0]) : std::string();
  if (name.empty()) name = kProgramName;
  std::string line;
  AppendArgument(line, name);
  for (int index = 1; index < count; ++index) {
    line += ' ';
    AppendArgument(line, WithoutQuotes(arguments[index]));
  }
  return line;
}

}  // namespace popnote
