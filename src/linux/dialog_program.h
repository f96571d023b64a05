// popnote and its dialog program hand a box to each other. popnote loads nothing of GTK:
// when its environment names a display, it starts the dialog program in its own place
// (exec), with its own arguments and environment. When the dialog program cannot open that
// display, it starts popnote again in its place, with a variable that says so, and popnote
// takes the box to the login sessions without trying a display again.
#ifndef POPNOTE_DIALOG_PROGRAM_H_
#define POPNOTE_DIALOG_PROGRAM_H_

namespace popnote {

// Whether the box is for the dialog program: the environment names a display (DISPLAY or
// WAYLAND_DISPLAY, not empty) that the dialog program has not already found it cannot
// open. Takes that word out of the environment, so that nothing started later sees it.
bool BoxForDialog();

// Starts the dialog program in this process's place with `arguments` (main's argument
// vector). Returns only when it cannot be started, after saying why on standard error.
void StartDialogProgram(char** arguments);

// In the dialog program, which could not open the display: starts popnote in its place,
// which takes the box elsewhere. Returns only when it cannot be started, after saying why.
void HandBackToPopnote(char** arguments);

}  // namespace popnote

#endif  // POPNOTE_DIALOG_PROGRAM_H_
