#include "dialog/line_ends.h"

namespace popnote {

void UseLinuxLineEnds(char* text) {
  char* kept = text;
  for (const char* read = text; *read != '\0'; ++read) {
    if (read[0] == '\r' && read[1] == '\n') continue;
    *kept++ = *read;
  }
  *kept = '\0';
}

}  // namespace popnote
