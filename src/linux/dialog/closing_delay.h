// A box can come up while a person is typing into another window or clicking in it: the
// next Return, space or click was meant for that window, and would close the power warning
// before anybody has read it. So for a moment after it is shown the box cannot be closed.
#ifndef POPNOTE_CLOSING_DELAY_H_
#define POPNOTE_CLOSING_DELAY_H_

#include <gtk/gtk.h>

namespace popnote {

// How long the box stays shut to input once on the screen. Someone typing strikes a key
// every 150 to 300 ms (40 to 80 words a minute), so any shorter wait still lets a key
// through; noticing something new at the edge of one's attention and stopping the hands
// takes about half a second to a second. Browsers hold their security prompts shut for
// a second for the same reason.
inline constexpr guint kClosingDelayMilliseconds = 1000;

// From the moment `dialog` is mapped until the delay has passed, its OK button cannot be
// pressed (it shows so), and no key, close button or Escape closes it. Then OK takes the
// focus, and Return, Enter, Escape and OK close it as ever.
void DelayClosing(GtkDialog* dialog);

}  // namespace popnote

#endif  // POPNOTE_CLOSING_DELAY_H_
