#include "terminal/terminal_text.h"

#include "posix/utf8_stepping.h"

namespace popnote {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kDelete = 0x7F;

// A control character of C0 (below 0x20) or DEL in caret notation: ^[ for ESC, ^? for DEL.
void AppendCaretForm(std::string& out, unsigned char control) {
  out += '^';
  out += static_cast<char>(control ^ 0x40);
}

bool IsC1Control(std::string_view character) {
  return character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xC2 &&
         static_cast<unsigned char>(character[1]) < 0xA0;
}

// One UTF-8 character, or one byte that starts none, made harmless for a terminal.
void AppendCharacter(std::string& out, std::string_view character, bool utf8) {
  const unsigned char first = static_cast<unsigned char>(character[0]);
  if (!utf8 && (character.size() > 1 || first >= 0x80)) {
    out += '?';
  } else if (character.size() == 1 && first >= 0x80) {
    out += kReplacementCharacter;
  } else if (first == '\t' || (first >= 0x20 && first != kDelete && !IsC1Control(character))) {
    out += character;
  } else if (IsC1Control(character)) {
    out += "M-";
    AppendCaretForm(out, static_cast<unsigned char>(character[1]) - 0x80);
  } else {
    AppendCaretForm(out, first);
  }
}

// The text's lines, each ended as a terminal needs.
void AppendLines(std::string& out, std::string_view text, bool utf8) {
  // The text is stepped through with its terminating zero, as UTF-8 stepping needs it.
  const std::string zero_ended(text);
  const char* position = zero_ended.c_str();
  const char* const end = position + zero_ended.size();
  while (position != end) {
    if (position[0] == '\r' && position[1] == '\n') ++position;
    if (*position == '\n') {
      out += kLineEnd;
      ++position;
      continue;
    }
    // A zero byte is a character of its own here, not the end of the text.
    const char* next = *position == '\0' ? position + 1 : NextUtf8Char(position);
    AppendCharacter(out, std::string_view(position, static_cast<size_t>(next - position)), utf8);
    position = next;
  }
  out += kLineEnd;
}

}  // namespace

std::string TerminalText(std::string_view text, std::string_view caption, bool utf8) {
  std::string out = kLineEnd;
  out += "*** ";
  AppendLines(out, std::string(caption) + " ***", utf8);
  out += kLineEnd;
  AppendLines(out, text, utf8);
  return out;
}

bool LocaleIsUtf8(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view charset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  // Written UTF-8, utf8, UTF8 ...: the C library takes them all for the same.
  std::string letters;
  for (const char character : charset) {
    if (character == '-' || character == '_') continue;
    letters +=
        static_cast<char>(character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character);
  }
  return letters == "utf8";
}

}  // namespace popnote
