// How a popnote that delivers to login sessions tells the popnote it starts for one
// session, as that session's user, where the box goes and how to say it is up.
//
// The delivering popnote starts the program itself again with a fresh environment that
// holds POPNOTE_SESSION_BOX, and a pipe on descriptor 3. "dialog" shows the box on the X
// display of the environment, and never passes it on elsewhere; "terminal" writes it to
// standard output, a terminal. Once the box is up (mapped, or written in full) one byte
// goes down the pipe; a popnote that fails ends without it.
#ifndef POPNOTE_SESSION_BOX_H_
#define POPNOTE_SESSION_BOX_H_

namespace popnote {

inline constexpr char kSessionBoxVariable[] = "POPNOTE_SESSION_BOX";
inline constexpr char kDialogBox[] = "dialog";
inline constexpr char kTerminalBox[] = "terminal";
inline constexpr int kBoxUpDescriptor = 3;

enum class SessionBox { kNone, kDialog, kTerminal };

// Where this process's box goes, as its environment says.
SessionBox SessionBoxOfThisProcess();

// Says, once, that the box is up.
void ReportBoxUp();

}  // namespace popnote

#endif  // POPNOTE_SESSION_BOX_H_
