#include "help_and_version.h"

namespace popnote {
namespace {

constexpr std::string_view kHelpText =
    "Usage: popnote [/M:text] [/I:number]\n"
    "  or:  popnote --help | --version\n"
    "Shows the message in a dialog with the caption \"Pellarion\", under a line with\n"
    "the local date and time and an empty line, keeps it above other windows, and\n"
    "ends when it is closed. The display's bell rings before the dialog appears.\n"
    "\n"
    "  /M:text     the message; the dialog is shown only when it is not empty\n"
    "  /I:number   the icon: 16 error (stop sign), 32 question mark, 48 warning\n"
    "              (exclamation mark), 64 information; another number keeps only\n"
    "              those bits (17 is an error, 256 no icon); text that is not a\n"
    "              number gives no icon. Decimal (48) or hexadecimal ($30, 0x30).\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "The options may come in any order, in either letter case and anywhere in an\n"
    "argument; when one is given twice, the last one counts. --help and --version\n"
    "count only as the only argument.\n"
    "\n"
    "The date and time are written as the user's LC_TIME locale (from LC_ALL,\n"
    "LC_TIME or LANG) writes them: the date in its D_FMT, the time with the\n"
    "separator, clock and AM/PM of its T_FMT and T_FMT_AMPM.\n"
    "\n"
    "The dialog is shown on the desktop: on Wayland (WAYLAND_DISPLAY) above every\n"
    "window where the compositor has an overlay layer, else on the X display\n"
    "(DISPLAY, XWayland's on Wayland), else in an ordinary Wayland window.\n"
    "Without one, as from a UPS daemon, the message goes to the people logged in:\n"
    "a dialog on each desktop and the text on each terminal, each shown as that\n"
    "session's user. root does this itself; anyone else asks the popnote service\n"
    "(/run/popnote.socket), which does it for members of the group popnote.\n"
    "\n"
    "Exit status:\n"
    "  0  the dialog was closed, in any way, or there was nothing to show; or,\n"
    "     without a display, at least one login session got the message\n"
    "  1  no display and no login session: the reason and the dialog's whole\n"
    "     text went to standard error; or memory ran out\n";

constexpr std::string_view kVersionText = "popnote " POPNOTE_VERSION "\n";

}  // namespace

std::optional<std::string_view> HelpOrVersionText(int count, const char* const* arguments) {
  if (count != 2) return std::nullopt;
  const std::string_view only_argument = arguments[1];
  if (only_argument == "--help") return kHelpText;
  if (only_argument == "--version") return kVersionText;
  return std::nullopt;
}

}  // namespace popnote
