// What the process that shows a session's box reports to root: that the box is up, or why
// it is not. That process is the session's user's, and a dialog runs the user's own code
// too (GTK loads the modules that the user's settings name), so it may write anything: root
// reads at most kLongestBoxReport bytes of it, and writes no more of it than one line of
// printable ASCII to its own log, where a control character could drive root's terminal.
#ifndef POPNOTE_BOX_REPORT_H_
#define POPNOTE_BOX_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace popnote {

inline constexpr size_t kLongestBoxReport = 240;
// The report of a box that is up; any other report says why the box is not.
inline constexpr char kBoxIsUp = '1';

// Why the box is not up, from the `report` of its process: its first line, each byte that
// is not printable ASCII as "?".
std::string ReportedWhy(std::string_view report);

}  // namespace popnote

#endif  // POPNOTE_BOX_REPORT_H_
