"""popnote run by a user on their own Wayland desktop. On sway, which offers the overlay
layer, the box shows above a focused fullscreen window, with and without XWayland: seen on a
screenshot, read back through AT-SPI as the user, closed by keys on the compositor's
keyboard. On weston, which offers no overlay layer: through XWayland as an X window kept
above where XWayland runs, with the bell, else an ordinary Wayland window."""

import os
import queue
import subprocess
import threading
import time
import unittest

from desktop_session import wait_for
from login_machine import LoginMachine
from popnote_run import BOX_TIMEOUT, EXIT_TIMEOUT, message_of
from wayland_desktop import Sway, Weston

POPNOTE = os.environ["POPNOTE"]
BELL_LISTENER = os.environ["POPNOTE_BELL_LISTENER"]
MESSAGE = "Mains power lost"
# Keys of a fast typist, those that close a box among them.
TYPED_KEYS = ["a", "space", "Return", "b", "KP_Enter", "Escape"]
TYPING_ON = 0.5  # how long the typing goes on into the box, within its first second


class CompositorTestCase(unittest.TestCase):
    """A machine of its own for each class, whose first user runs the compositor that
    make_compositor() starts."""

    @classmethod
    def setUpClass(cls):
        cls.machine = LoginMachine().__enter__()
        cls.addClassCleanup(cls.machine.close)
        cls.compositor = cls.make_compositor(cls.machine, cls.machine.users[0])

    def start_popnote(self, arguments=("/M:" + MESSAGE, "/I:48")):
        process = self.compositor.start_client([POPNOTE, *arguments], stdin=subprocess.DEVNULL,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # A box that a failed test leaves up would be read by the next one.
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def the_dialog(self, process):
        dialogs = self.compositor.dialogs()
        self.assertEqual([dialog.pid for dialog in dialogs], [process.pid], dialogs)
        return dialogs[0].box

    def assert_ends_well(self, process):
        """That popnote ends with exit code 0 and says nothing."""
        _, stderr = process.communicate(timeout=EXIT_TIMEOUT)
        self.assertEqual((process.returncode, stderr.decode(errors="replace")), (0, ""))

    def assert_box(self, box, caption="Pellarion"):
        self.assertEqual(box.title, caption)
        self.assertEqual(box.icon, "Warning")
        self.assertEqual(message_of(box), MESSAGE)
        self.assertEqual(box.buttons[-1], "OK")


class OverlayLayerCases:
    """sway, with a focused fullscreen terminal over the whole screen; a CompositorTestCase
    with XWAYLAND set."""

    @classmethod
    def make_compositor(cls, machine, user):
        return Sway(machine, user, xwayland=cls.XWAYLAND)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.terminal = cls.compositor.start_fullscreen_terminal()

    def test_box_is_seen_above_the_fullscreen_window(self):
        process = self.start_popnote()
        box = self.the_dialog(process)
        self.assert_box(box)
        # The caption is the dialog's own, with a close button beside it.
        self.assertEqual(box.buttons, ["Close", "OK"])
        screen = self.compositor.text_on_screen()
        self.assertIn("Pellarion", screen)
        self.assertIn(MESSAGE, screen)
        # The box is no window that could go behind another: the terminal is still the only
        # one, fullscreen; the keyboard is the box's.
        windows = self.compositor.windows()
        self.assertEqual([(window["pid"], window["fullscreen_mode"], window["focused"])
                          for window in windows], [(self.terminal.pid, 1, False)])
        self.compositor.press_key_when_closable(process.pid, "Return")
        self.assert_ends_well(process)
        self.assertNotIn(MESSAGE, self.compositor.text_on_screen())

    def test_keys_close_it_without_a_click(self):
        # The box takes the keyboard as it comes up: no click on it first.
        for key in ("Escape", "KP_Enter", "Return"):
            with self.subTest(key=key):
                process = self.start_popnote()
                self.the_dialog(process)
                self.compositor.press_key_when_closable(process.pid, key)
                self.assert_ends_well(process)

    def test_keys_typed_as_the_box_comes_up_leave_it_up(self):
        typist = self.compositor.start_typing(TYPED_KEYS)
        self.addCleanup(typist.stop)
        process = self.start_popnote()
        # The box has the keyboard once the terminal has lost it.
        self.assertTrue(wait_for(lambda: not self.terminal_is_focused(), BOX_TIMEOUT))
        time.sleep(TYPING_ON)
        self.assertTrue(typist.stop(), "the typing ended before the box came up")
        self.assertIsNone(process.poll(), "the typed keys closed the box")
        self.assert_box(self.the_dialog(process))
        self.compositor.press_key_when_closable(process.pid, "Return")
        self.assert_ends_well(process)

    def terminal_is_focused(self):
        return [window["focused"] for window in self.compositor.windows()
                if window["pid"] == self.terminal.pid] == [True]

    def test_close_button(self):
        process = self.start_popnote()
        self.the_dialog(process)
        self.compositor.press_button(process.pid, "Close")
        self.assert_ends_well(process)


class OverlayLayerWithoutXWaylandTest(OverlayLayerCases, CompositorTestCase):
    XWAYLAND = False


class OverlayLayerWithXWaylandTest(OverlayLayerCases, CompositorTestCase):
    # DISPLAY names XWayland too: the overlay layer still comes first.
    XWAYLAND = True

    def test_without_wayland_display_an_x_window_as_ever(self):
        # An X11 session stays as it was, even where a compositor listens at the name that
        # libwayland would try without WAYLAND_DISPLAY.
        runtime = self.compositor.desktop.runtime
        os.symlink(os.path.join(runtime, self.compositor.wayland_display),
                   os.path.join(runtime, "wayland-0"))
        self.addCleanup(os.unlink, os.path.join(runtime, "wayland-0"))
        env = self.compositor.env()
        del env["WAYLAND_DISPLAY"]
        process = self.compositor.start_client([POPNOTE, "/M:" + MESSAGE, "/I:48"], env=env,
                                               stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        dialogs = self.compositor.desktop.dialogs_on_x(env)
        self.assertEqual([dialog.pid for dialog in dialogs], [process.pid], dialogs)
        self.assert_box(dialogs[0].box)
        self.compositor.desktop.press_in(env, process.pid, "OK")
        self.assert_ends_well(process)


class DisplayEvents:
    """The lines of a bell_listener run by the user on the compositor's X display."""

    def __init__(self, compositor):
        self.lines = queue.Queue()
        process = compositor.start_client([BELL_LISTENER], stdout=subprocess.PIPE)
        threading.Thread(target=self._read, args=(process.stdout,), daemon=True).start()
        if self.lines.get(timeout=BOX_TIMEOUT) != "ready":
            raise RuntimeError("bell_listener did not start")

    def _read(self, stream):
        for line in stream:
            self.lines.put(line.decode().split()[0])

    def take(self, count):
        return [self.lines.get(timeout=BOX_TIMEOUT) for _ in range(count)]


class WithoutOverlayLayerThroughXWaylandTest(CompositorTestCase):
    """weston with XWayland: an X window, kept above by the window manager, as on X11."""

    @classmethod
    def make_compositor(cls, machine, user):
        return Weston(machine, user, xwayland=True)

    def test_box_is_an_x_window_after_the_bell(self):
        events = DisplayEvents(self.compositor)
        process = self.start_popnote()
        dialogs = self.compositor.desktop.dialogs_on_x(self.compositor.env())
        self.assertEqual([dialog.pid for dialog in dialogs], [process.pid], dialogs)
        self.assert_box(dialogs[0].box)
        self.assertEqual(events.take(2), ["bell", "map"])
        self.compositor.press_key_when_closable(process.pid, "Return")
        self.assert_ends_well(process)


    def test_xwayland_of_the_users_manager_where_the_environment_has_none(self):
        # As a program started before XWayland, or by a service, has it on GNOME, where the
        # user's manager holds XWayland's DISPLAY: without DISPLAY, and with a DISPLAY
        # whose server refuses it (weston's host display without its cookie), which Xlib
        # complains of on standard error, while the box is still shown.
        self.compositor.desktop.serve_manager([f"DISPLAY={self.compositor.x_display}"])
        refused = dict(self.compositor.env(), DISPLAY=self.compositor.host.name)
        refused.pop("XAUTHORITY", None)
        unnamed = self.compositor.env()
        del unnamed["DISPLAY"]
        for name, env in (("no DISPLAY", unnamed), ("a DISPLAY that refuses", refused)):
            with self.subTest(environment=name):
                process = self.compositor.start_client([POPNOTE, "/M:" + MESSAGE, "/I:48"],
                                                       env=env, stderr=subprocess.PIPE)
                self.addCleanup(lambda: process.poll() is None and process.kill())
                dialogs = self.compositor.desktop.dialogs_on_x(self.compositor.env())
                self.assertEqual([dialog.pid for dialog in dialogs], [process.pid], dialogs)
                self.assert_box(dialogs[0].box)
                self.compositor.press_key_when_closable(process.pid, "Return")
                self.assert_ends_well(process)


class WithoutOverlayLayerOrXWaylandTest(CompositorTestCase):
    """weston alone: an ordinary Wayland window, under GTK's own title bar."""

    @classmethod
    def make_compositor(cls, machine, user):
        return Weston(machine, user, xwayland=False)

    def test_box_is_a_wayland_window(self):
        process = self.start_popnote()
        box = self.the_dialog(process)
        self.assert_box(box)
        self.compositor.press_key_when_closable(process.pid, "Return")
        self.assert_ends_well(process)


if __name__ == "__main__":
    unittest.main(verbosity=2)
