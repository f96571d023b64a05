// How the popnote that delivers to the login sessions tells a session's dialog, which it
// starts as that session's user, that the dialog is a session's and how to report.
//
// The dialog program is started with a fresh environment that holds
// POPNOTE_SESSION_BOX=dialog, and a pipe on descriptor 3, its report: it shows the box on
// the display of its environment and never passes it on elsewhere. Once the box is up
// (mapped; for a terminal's box, written in full) it says so down the pipe; a box that
// fails says why, in one line, and ends (untrusted/box_report.h).
#ifndef POPNOTE_SESSION_BOX_H_
#define POPNOTE_SESSION_BOX_H_

#include <string>

namespace popnote {

inline constexpr char kSessionBoxVariable[] = "POPNOTE_SESSION_BOX";
inline constexpr char kDialogBox[] = "dialog";
inline constexpr int kBoxReportDescriptor = 3;

// Whether this process shows a login session's dialog, as its environment says.
bool ShowsSessionDialog();

// Says, once, that the box is up.
void ReportBoxUp();

// Says why the box is not up, such as "cannot open its terminal".
void ReportBoxFailed(const std::string& why);

}  // namespace popnote

#endif  // POPNOTE_SESSION_BOX_H_
