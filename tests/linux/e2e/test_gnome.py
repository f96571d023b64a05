"""popnote's box on GNOME Shell of Debian 12, on Wayland, on a system booted with systemd
where the user has logged in as through a display manager (booted_gnome.py says how, and
what the box is on GNOME). A fullscreen window of the user's has the focus, as a video or
a game would, when the box comes up.

Each case runs for four callers: the user's popnote with a GNOME terminal's environment;
the user's with only WAYLAND_DISPLAY and XDG_RUNTIME_DIR, as a program started by something
that knows only Wayland has; the user's with an X authority that lacks XWayland's cookie;
and root's, with no display, which delivers the box to the session:

- the box is seen above the fullscreen window on a screenshot (read by OCR), and reads back
  through AT-SPI with its caption, text, icon and button; when the fullscreen window is
  activated again and takes the keyboard, the box stays above it and is still seen. An
  ordinary Wayland window would go behind it there, out of sight.
- keys typed into the fullscreen window while the box comes up, Return among them in its
  first moments, go to the box once it is up, which takes the keyboard, and leave it up: a
  box taken down by keys meant for the game would never have been read. Return a moment
  later closes it.
"""

import subprocess
import time
import unittest
from dataclasses import dataclass
from typing import Callable, Optional

from booted_gnome import WINDOW_TITLE, GnomeDesktop
from booted_system import GNOME_PACKAGES, PackageUnderTest
from desktop_session import wait_for

USER = "ann"
MESSAGE = "Mains power lost"
CAPTION = "Pellarion"
EXIT_TIMEOUT = 30
# Keys are typed on until the box has been up this long...
TYPED_AFTER_SHOWN = 0.5
# ... and Return closes it this long after it came up, once keys close it.
CLOSING_RETURN = 1.5


@dataclass
class Caller:
    name: str
    user: Optional[str]  # None for root
    env: Callable  # the caller's environment on the desktop given


CALLERS = [
    Caller("the user, from a GNOME terminal", USER, GnomeDesktop.terminal_env),
    Caller("the user, with only the Wayland display", USER, lambda desktop: {
        "WAYLAND_DISPLAY": desktop.terminal_env()["WAYLAND_DISPLAY"],
        "XDG_RUNTIME_DIR": desktop.runtime}),
    # As where a login's own settings name the cookie file of X11 sessions.
    Caller("the user, with an X authority without XWayland's cookie", USER,
           lambda desktop: dict(desktop.terminal_env(), XAUTHORITY=f"/home/{USER}/.Xauthority")),
    Caller("root, for the session", None, lambda desktop: {}),
]


class GnomeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        started = time.monotonic()
        package = PackageUnderTest()
        root = package.root(GNOME_PACKAGES, kind="gnome")
        made = time.monotonic()
        cls.machine = package.machine(root, name="gnome").__enter__()
        cls.addClassCleanup(cls.machine.close)
        cls.machine.install(package.file)
        cls.desktop = GnomeDesktop(cls.machine, USER)
        cls.addClassCleanup(cls.desktop.close)
        cls.desktop.start()
        print(f"\nroot file system {made - started:.1f} s, booted with GNOME up "
              f"{time.monotonic() - made:.1f} s", flush=True)

    def setUp(self):
        self.started = []

    def start_popnote(self, caller):
        process = self.machine.start("/usr/bin/popnote", "/M:" + MESSAGE, "/I:48",
                                     user=caller.user, env=caller.env(self.desktop),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True)
        self.started.append(process)
        return process

    def end_what_is_left(self):
        """Ends the boxes that a failed case left up, and gives the fullscreen window the
        keyboard again, so that the next case starts as the first did."""
        for line in self.machine.popnote_processes():
            self.machine.run("kill", line.split()[0], check=False)
        self.assertTrue(wait_for(lambda: not self.machine.popnote_processes(), EXIT_TIMEOUT),
                        self.machine.popnote_processes())
        for process in self.started:
            process.communicate(timeout=EXIT_TIMEOUT)
        self.started = []
        self.desktop.activate(WINDOW_TITLE)

    def the_box(self):
        """The one dialog on the desktop, checked to be popnote's box of MESSAGE."""
        dialogs = self.desktop.dialogs(count=1)
        self.assertEqual(len(dialogs), 1,
                         f"X dialogs {dialogs}; the shell's windows {self.desktop.windows()}")
        dialog = dialogs[0]
        self.assertEqual((dialog["title"], dialog["icon"], dialog["buttons"]),
                         (CAPTION, "Warning", ["OK"]))
        self.assertTrue(dialog["text"].endswith("\n\n" + MESSAGE), dialog["text"])
        self.assertIn("_NET_WM_STATE_ABOVE", dialog["window_state"])
        return dialog

    def assert_seen_above_the_fullscreen_window(self, pid):
        """The box of process `pid` is an X window on the shell's top layer, above the
        fullscreen window, and the screen shows it."""
        windows = self.desktop.windows()
        titles = [window["title"] for window in windows]
        box = [window for window in windows if window["pid"] == pid]
        self.assertEqual(len(box), 1, windows)
        self.assertEqual((box[0]["title"], box[0]["x11"], box[0]["on_top_layer"]),
                         (CAPTION, True, True), windows)
        self.assertGreater(titles.index(CAPTION), titles.index(WINDOW_TITLE), windows)
        self.assertIn(MESSAGE, self.desktop.text_on_screen())

    def assert_ended(self, process, pid):
        """The user's popnote has ended with exit code 0 and said nothing; root's, which
        returned once the box was up, has left no box's process behind."""
        _, stderr = process.communicate(timeout=EXIT_TIMEOUT)
        self.assertEqual((process.returncode, stderr), (0, ""))
        self.assertTrue(wait_for(lambda: not self.machine.is_running(pid), EXIT_TIMEOUT),
                        f"the box's process {pid} is still running")

    def test_box_is_seen_above_the_fullscreen_window(self):
        for caller in CALLERS:
            with self.subTest(caller=caller.name):
                try:
                    self.check_seen_above_the_fullscreen_window(caller)
                finally:
                    self.end_what_is_left()

    def check_seen_above_the_fullscreen_window(self, caller):
        process = self.start_popnote(caller)
        dialog = self.the_box()
        # It took the keyboard as it came up.
        self.assertTrue(self.desktop.window_is_focused(CAPTION), self.desktop.windows())
        self.assert_seen_above_the_fullscreen_window(dialog["pid"])
        # As a click on it or Alt+Tab does: the fullscreen window has the keyboard again.
        self.desktop.activate(WINDOW_TITLE)
        self.assert_seen_above_the_fullscreen_window(dialog["pid"])
        self.desktop.press(dialog["pid"])
        self.assert_ended(process, dialog["pid"])

    def test_keys_typed_as_it_comes_up_leave_it_up(self):
        for caller in CALLERS:
            with self.subTest(caller=caller.name):
                try:
                    self.check_keys_typed_as_it_comes_up(caller)
                finally:
                    self.end_what_is_left()

    def check_keys_typed_as_it_comes_up(self, caller):
        got_before = len(self.desktop.typed_keys())
        typed, process = self.desktop.type_while(lambda: self.start_popnote(caller), CAPTION,
                                                 TYPED_AFTER_SHOWN)
        self.assertIsNotNone(typed["shown"], f"the box was never seen: {typed}")
        sent = [key for _, key in typed["sent"]]
        self.assertIn("Return", [key for at, key in typed["sent"] if 0 <= at < 0.2], typed)
        # The box is still up, with the keyboard, after the keys typed into it.
        windows = self.desktop.windows()
        boxes = [window for window in windows if window["title"] == CAPTION]
        self.assertTrue(boxes, f"the keys typed as it came up closed the box: {windows}")
        self.assertTrue(boxes[0]["focused"], windows)
        self.desktop.press_after_shown("Return", CLOSING_RETURN)
        self.assert_ended(process, boxes[0]["pid"])
        # The fullscreen window got the keys typed until the box took the keyboard, in
        # order, and none typed once the box was seen. (The box takes the keyboard as it is
        # shown, so the last key typed before it was seen may have gone to the box.)
        got = self.desktop.typed_keys()[got_before:]
        self.assertTrue(got, typed)
        self.assertEqual(got, sent[:len(got)], typed)
        self.assertLessEqual(len(got), len([at for at, _ in typed["sent"] if at < 0]), typed)
        print(f"\n{caller.name}: {len(got)} keys typed into the window until the box took "
              f"the keyboard, {typed['shown']:.2f} s after the first; the last "
              f"{typed['sent'][len(got) - 1][0]:+.2f} s from its coming up", flush=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
