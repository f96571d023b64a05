// Where a box goes when popnote has no display: to the login sessions of the machine, or,
// when that fails too, with the reason to standard error, which a service's log keeps.
#ifndef POPNOTE_BOX_ELSEWHERE_H_
#define POPNOTE_BOX_ELSEWHERE_H_

namespace popnote {

// Delivers the box of the program's arguments to the login sessions: itself when it runs
// as root, otherwise through the socket service. When no session was reached, writes
// why and `text`, the box's text, to standard error. Returns the exit code: 0 when at
// least one session got the box, else 1.
int ShowBoxInLoginSessions(int argument_count, const char* const* arguments, const char* text);

}  // namespace popnote

#endif  // POPNOTE_BOX_ELSEWHERE_H_
