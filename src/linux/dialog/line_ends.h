// Line ends as Linux writes them. The portable core composes the box's text with the
// Windows line end, CR LF; on Linux a line ends with LF alone.
#ifndef POPNOTE_LINE_ENDS_H_
#define POPNOTE_LINE_ENDS_H_

namespace popnote {

// Turns each CR LF of the zero-ended `text` into LF, in place: the text only gets
// shorter, so nothing is allocated, also when memory has run out. A CR that no LF follows
// is kept.
void UseLinuxLineEnds(char* text);

}  // namespace popnote

#endif  // POPNOTE_LINE_ENDS_H_
