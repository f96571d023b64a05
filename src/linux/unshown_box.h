// A box that no display shows: popnote started without one keeps the box's text, for the
// login sessions or, when nobody can be reached, for standard error, which a service's
// log keeps.
#ifndef POPNOTE_UNSHOWN_BOX_H_
#define POPNOTE_UNSHOWN_BOX_H_

#include <string>

#include "posix/platform_posix.h"

namespace popnote {

// The platform of a popnote without a display: it rings no bell and keeps the text of the
// box it is asked to show.
class UnshownBoxPlatform : public PosixPlatform {
 public:
  using PosixPlatform::PosixPlatform;

  void Beep() override {}
  void ShowMessageBox(const char* text, const char* caption, uint32_t style) override;

  // The text of the box, valid UTF-8 with its lines ended by LF; null when no box was
  // shown.
  const char* Box() const { return box_ ? box_->c_str() : nullptr; }

 private:
  std::optional<std::string> box_;
};

// Why there is no display: "cannot open the X display", or, where a Wayland display is
// named too, "cannot open the Wayland display or an X display".
std::string DisplayProblem();

// Writes "popnote: `why`, so the message cannot be shown" and the box's `text` to
// standard error; returns 1, the exit code of a run that failed.
int WriteWhyAndText(const std::string& why, const char* text);

// The same, for want of a display.
int WriteBoxToStandardError(const char* text);

}  // namespace popnote

#endif  // POPNOTE_UNSHOWN_BOX_H_
