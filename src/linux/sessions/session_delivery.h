// Delivery of a box to every login session of the machine, by root, when popnote runs
// outside any desktop: a dialog on each graphical session's display and the text on each
// text session's terminal, each shown by a process that has become that session's user:
// the dialog program for a dialog, popnote itself for a terminal. GTK never runs as root.
#ifndef POPNOTE_SESSION_DELIVERY_H_
#define POPNOTE_SESSION_DELIVERY_H_

#include <string>
#include <vector>

#include "sessions/login_session.h"

namespace popnote {

// Shows the box of the program's `arguments` (those after its name) in every session that
// gets one (login_session.h), all at once, and returns once each box is up or has failed:
// no session waits for another, and nobody waits for a box to be closed. The processes
// that show the boxes are children of this one. A terminal's has done its work once its
// box is up; a dialog's stays until its dialog is closed, and on a system booted with
// systemd it is moved into a scope of its user's slice, so that it outlives the unit that
// asked for it. Why a session's box failed goes to standard error.
DeliveryResult DeliverToSessions(const std::vector<std::string>& arguments);

}  // namespace popnote

#endif  // POPNOTE_SESSION_DELIVERY_H_
