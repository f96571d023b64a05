"""popnote's box on KDE Plasma's compositor, KWin, on a booted Debian 12 (booted_kwin.py),
over a fullscreen window that has the keyboard, as a video or a game would: popnote run by
the user from a terminal of the desktop, and by root outside any desktop (as a UPS daemon's
hook runs it), which shows the box in the user's Wayland session as the user.

Each way, the box is seen above the fullscreen window on KWin's screenshot, also once that
window has been activated again, and reads back through AT-SPI with its text and icon. And
keys typed into the fullscreen window while the box comes up, a Return among them within
its first half second, leave it up: a person typing into a game when the power fails has
not read it yet. Return pressed a moment later closes it.
"""

import subprocess
import time
import unittest

from booted_kwin import KWinDesktop
from booted_system import KDE_PACKAGES, PackageUnderTest
from desktop_session import wait_for

USER = "ann"
MESSAGE = "Mains power lost"
WINDOW_TEXT = "Fullscreen window"  # what timed_fullscreen_window.py shows
BOX_TIMEOUT = 30
GONE_TIMEOUT = 10
# Typed while the box comes up: letters, and Return and space, which would close a box that
# took them, from before the box is up until this long after it took the keyboard (Return
# every third key, so that one comes within that time on a busy machine too).
KEYS_TYPED = ["a", "Return", "space", "s", "Return", "d"]
TYPING_AFTER_SHOWN = 0.5
# The box closes on a key only once it has been up for a second; Return comes after this.
CLOSING_KEY_AFTER_SHOWN = 1.5


class UserRun:
    """popnote run by the user from a terminal of the desktop: it ends when its box is
    closed."""

    def __init__(self, desktop, icon):
        self.process = desktop.start_as_user(
            ["/usr/bin/popnote", "/M:" + MESSAGE, f"/I:{icon}"], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def has_ended(self):
        return self.process.poll() is not None

    def assert_ended_well(self, test):
        """That popnote ended with exit code 0 and said nothing."""
        _, stderr = self.process.communicate(timeout=GONE_TIMEOUT)
        test.assertEqual((self.process.returncode, stderr), (0, ""))

    def end(self):
        if not self.has_ended():
            self.process.kill()
        self.process.communicate()


class RootRun:
    """popnote run by root with no display: it returns once the box is up, which
    popnote-dialog shows as the user; the box's program ends when it is closed."""

    def __init__(self, desktop, icon):
        self.machine = desktop.machine
        result = self.machine.run("popnote", "/M:" + MESSAGE, f"/I:{icon}", check=False)
        self.returned = (result.returncode, result.stderr)
        dialogs = self.machine.popnote_processes(desktop.user)
        self.dialog_pid = int(dialogs[0].split()[0]) if len(dialogs) == 1 else None

    def has_ended(self):
        return self.dialog_pid is None or not self.machine.is_running(self.dialog_pid)

    def assert_ended_well(self, test):
        test.assertIsNotNone(self.dialog_pid, "root's popnote left no box's program up")
        test.assertTrue(wait_for(self.has_ended, GONE_TIMEOUT), "the box's program is left")

    def end(self):
        if not self.has_ended():
            self.machine.run("kill", str(self.dialog_pid), check=False)


# Who runs popnote, and the icon each asks for (as AT-SPI names it).
CALLERS = [(UserRun, 48, "Warning"), (RootRun, 16, "Error")]


def keys_after(events, moment):
    return [event[1] for event in events if event[0] == "key" and event[2] > moment]


def wait_until(moment):
    """Sleeps until `moment` of CLOCK_MONOTONIC, which the machine inside shares."""
    time.sleep(max(0.0, moment - time.monotonic()))


class KdeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        package = PackageUnderTest()
        started = time.monotonic()
        root = package.root(KDE_PACKAGES, kind="kde")
        made = time.monotonic()
        cls.machine = package.machine(root, name="kde").__enter__()
        cls.addClassCleanup(cls.machine.close)
        cls.machine.install(package.file)
        cls.machine.add_user(USER)
        cls.desktop = KWinDesktop(cls.machine, USER)
        print(f"\nthe root file system: {made - started:.1f} s; booted, KWin up with the "
              f"fullscreen window: {time.monotonic() - made:.1f} s", flush=True)

    def setUp(self):
        self.typing = None

    def tearDown(self):
        self.start_afresh()

    def start_afresh(self):
        """Whatever a failed case left up goes, and the fullscreen window has the keyboard
        again, so that the next case starts as this one did."""
        if self.typing:
            KWinDesktop.stop_typing(self.typing)
        for line in self.machine.popnote_processes():
            self.machine.run("kill", line.split()[0], check=False)
        self.assertTrue(wait_for(lambda: not self.machine.popnote_processes(), GONE_TIMEOUT),
                        self.machine.popnote_processes())
        if not self.desktop.has_keyboard():
            self.desktop.activate(self.desktop.window)
        self.assertTrue(wait_for(self.desktop.has_keyboard, GONE_TIMEOUT))

    def new_window_events(self):
        return self.desktop.window_events()[self.events_before:]

    def box_shown_at(self):
        """When the box took the keyboard from the fullscreen window (its focus-out);
        None before."""
        return next((event[1] for event in self.new_window_events()
                     if event[0] == "focus-out"), None)

    def start(self, caller, icon):
        run = caller(self.desktop, icon)
        self.addCleanup(run.end)
        if isinstance(run, RootRun):
            # At once, with the box up.
            self.assertEqual(run.returned, (0, ""))
        return run

    def the_box(self, run, icon, timeout=BOX_TIMEOUT):
        """The one box shown, read back through AT-SPI, with its caption, icon, message and
        buttons (the caption's close button and OK); its program is `run`'s."""
        dialogs = self.desktop.dialogs(timeout=timeout)
        self.assertEqual(len(dialogs), 1, dialogs)
        box = dialogs[0]
        self.assertEqual((box["title"], box["icon"], box["buttons"]),
                         ("Pellarion", icon, ["Close", "OK"]))
        # The timestamp line, an empty line and the message.
        self.assertRegex(box["text"], f"^[^\n]+\n\n{MESSAGE}$")
        if isinstance(run, RootRun):
            self.assertEqual(box["pid"], run.dialog_pid)
        return box

    def assert_box_above_the_fullscreen_window(self, box):
        """KWin has the fullscreen window fullscreen, and the box on a layer above it; the
        screenshot shows both."""
        windows = {window["pid"]: window for window in self.desktop.windows()}
        window = windows[self.desktop.window]
        self.assertTrue(window["fullscreen"], windows)
        self.assertGreater(windows[box["pid"]]["layer"], window["layer"], windows)
        screen = self.desktop.text_on_screen()
        for text in (WINDOW_TEXT, "Pellarion", MESSAGE):
            self.assertIn(text, screen)

    def test_box_is_seen_above_the_fullscreen_window(self):
        for caller, icon, icon_name in CALLERS:
            with self.subTest(caller=caller.__name__):
                self.start_afresh()
                self.events_before = len(self.desktop.window_events())
                run = self.start(caller, icon)
                box = self.the_box(run, icon_name)
                shown = self.box_shown_at()
                self.assertIsNotNone(shown, "the box did not take the keyboard")
                self.assert_box_above_the_fullscreen_window(box)
                # As a click on it, or Alt+Tab, would. KWin then lifts the fullscreen window
                # to a higher layer of its own, above any window kept above.
                self.desktop.activate(self.desktop.window)
                self.assertTrue(wait_for(lambda: self.desktop.window in [
                    window["pid"] for window in self.desktop.windows() if window["active"]],
                    GONE_TIMEOUT), self.desktop.windows())
                self.assert_box_above_the_fullscreen_window(box)
                self.desktop.press(box["pid"], "OK")
                run.assert_ended_well(self)

    def test_keys_typed_as_the_box_comes_up_leave_it_up(self):
        for caller, icon, icon_name in CALLERS:
            with self.subTest(caller=caller.__name__):
                self.start_afresh()
                self.events_before = len(self.desktop.window_events())
                self.typing = self.desktop.start_typing(KEYS_TYPED)
                self.assertTrue(wait_for(lambda: keys_after(self.new_window_events(), 0),
                                         BOX_TIMEOUT), "no key reached the fullscreen window")
                run = self.start(caller, icon)
                shown = wait_for(self.box_shown_at, BOX_TIMEOUT)
                self.assertIsNotNone(shown, "the box did not take the keyboard")
                wait_until(shown + TYPING_AFTER_SHOWN)
                typed = KWinDesktop.stop_typing(self.typing)
                to_box = [key for key, at in typed if at > shown]
                events = self.new_window_events()
                print(f"\n{caller.__name__}: keys to the fullscreen window "
                      f"{keys_after(events, 0)}; typed after the box took the keyboard "
                      f"{to_box}", flush=True)
                self.assertIn("Return", to_box)
                self.assertFalse(run.has_ended(), "the keys typed as it came up closed the box")
                # Each of them went to the box, none to the window behind it.
                self.assertEqual(keys_after(events, shown), [])
                self.the_box(run, icon_name, timeout=GONE_TIMEOUT)
                wait_until(shown + CLOSING_KEY_AFTER_SHOWN)
                self.desktop.press_keys("Return")
                self.assertTrue(wait_for(run.has_ended, GONE_TIMEOUT), "Return left the box up")
                run.assert_ended_well(self)
                # The keyboard is the fullscreen window's again.
                self.assertTrue(wait_for(self.desktop.has_keyboard, GONE_TIMEOUT))


if __name__ == "__main__":
    unittest.main(verbosity=2)
