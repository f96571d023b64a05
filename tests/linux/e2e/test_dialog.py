"""The dialog of the real popnote on a virtual display: title, text with Linux line ends,
icon, button, keep-above, the bell before it, and the exit code after each way of closing
it; under a window manager (openbox), that keys typed into another window as the box comes
up do not close it."""

import itertools
import os
import queue
import subprocess
import sys
import threading
import time
import unittest

from desktop_session import START_TIMEOUT
from e2e_setup import CLOSE_WINDOW, POPNOTE, SessionTestCase
from popnote_run import BOX_TIMEOUT, EXIT_TIMEOUT, message_of, run_popnote

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                os.pardir))
from typed_arguments import TYPED_ARGUMENTS  # noqa: E402


class DialogTest(SessionTestCase):
    def test_box_as_the_suite_shows_it(self):
        run = run_popnote(self.session, self.events, POPNOTE, ["/M:Mains power lost", "/I:48"])
        self.assertEqual(run.box.title, "Pellarion")
        self.assertEqual(run.box.icon, "Warning")
        self.assertEqual(message_of(run.box), "Mains power lost")
        self.assertRegex(run.box.text, r"^[^\r\n]+\n\nMains power lost$")
        self.assertEqual(run.box.buttons, ["OK"])
        self.assertIn("_NET_WM_STATE_ABOVE", run.box.window_state)
        self.assertEqual(run.exit_code, 0)
        self.assertEqual(run.stderr, "")

    def test_bell_rings_once_before_the_box(self):
        run = run_popnote(self.session, self.events, POPNOTE, ["/M:Test"])
        self.assertEqual(run.events, ["bell", "map"])

    def test_icons(self):
        cases = [("16", "Error"), ("32", "Question"), ("48", "Warning"), ("64", "Information"),
                 ("$30", "Warning"), ("0x40", "Information"), ("17", "Error"), ("256", ""),
                 ("-1", ""), ("abc", ""), ("1 6", ""), ("", "")]
        for icon_text, icon in cases:
            with self.subTest(icon_text=icon_text):
                run = run_popnote(self.session, self.events, POPNOTE,
                                  ["/M:Test", "/I:" + icon_text])
                self.assertEqual(run.box.icon, icon)
                self.assertEqual(run.box.title, "Pellarion")
                self.assertEqual(run.box.buttons, ["OK"])
                self.assertEqual(run.exit_code, 0)

    def test_message_text_is_shown_as_written(self):
        cases = [
            (["/M:<b>bold</b> & <i>x</i>"], "<b>bold</b> & <i>x</i>"),
            (["/M:Überlast – 電源異常 😀"], "Überlast – 電源異常 😀"),
            ([b"/M:Latin-1 Stra\xdfe"], "Latin-1 Stra\ufffde"),
            (["/M:first", "x/m:  second  ", "other"], "second"),
            (["/M:one/M:two"], "one/M:two"),
            (['/M:"Power fail" now'], "Power fail now"),
            (["/M:line 1\nline 2"], "line 1\nline 2"),
            (["/M:line 1\r\nline 2\rend"], "line 1\nline 2\rend"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                run = run_popnote(self.session, self.events, POPNOTE, arguments)
                self.assertEqual(message_of(run.box), message)
                self.assertEqual(run.exit_code, 0)

    def test_every_way_of_closing_ends_with_exit_code_0(self):
        # GTK reads keys through the X input extension and ignores key events that another
        # client sends to its window, so the dialog gets the input focus (no window manager
        # gives it one here) and the key is pressed on the keyboard through XTEST.
        def press(key):
            return lambda window: self.run_on_display(
                ["xdotool", "windowfocus", "--sync", window, "key", key])

        cases = [
            ("close button", lambda window: self.run_on_display([CLOSE_WINDOW, window])),
            ("Escape", press("Escape")),
            ("Enter", press("Return")),
            ("keypad Enter", press("KP_Enter")),
        ]
        for name, close in cases:
            with self.subTest(way=name):
                run = run_popnote(self.session, self.events, POPNOTE, ["/M:Close me"],
                                  close=close)
                self.assertEqual(message_of(run.box), "Close me")
                self.assertEqual((run.exit_code, run.stderr), (0, ""))

    def test_same_message_as_run_sh_shows(self):
        # The end-to-end tests under Wine check that Popnote.exe, started by ./run.sh's
        # way with the same arguments, shows the same messages.
        for lang, arguments, message in TYPED_ARGUMENTS:
            with self.subTest(lang=lang, arguments=arguments):
                run = run_popnote(self.session, self.events, POPNOTE, arguments,
                                  env=self.env(LANG=lang))
                self.assertEqual(message_of(run.box), message)
                self.assertEqual(run.exit_code, 0)

    def run_on_display(self, command):
        subprocess.run(command, env=self.session.env, check=True, timeout=EXIT_TIMEOUT)


FULLSCREEN_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "fullscreen_window.py")
# Keys of a fast typist, one every 80 ms: those that close a box, among others.
TYPED_KEYS = ["a", "space", "Return", "b", "KP_Enter", "Escape"]
KEY_INTERVAL = 0.08
TYPING_ON = 0.5  # how long the typing goes on into the box, within its first second


class Typist:
    """Types TYPED_KEYS over and over on the display's keyboard (XTEST), into whatever
    window has the focus, until TYPING_ON seconds after a window of process `pid` got the
    focus, whose close button it also presses then; `keys_into_box` counts the keys typed
    there."""

    def __init__(self, env):
        self.env = env
        self.pid = None
        self.keys_into_box = 0
        self.thread = threading.Thread(target=self._type, daemon=True)
        self.thread.start()

    def _xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                              text=True, timeout=EXIT_TIMEOUT)

    def _box_focused(self):
        """The focused window's id, while it is one of process `pid`'s."""
        window = self._xdotool("getwindowfocus").stdout.strip()
        owner = self._xdotool("getwindowpid", window).stdout.strip() if window else ""
        return window if self.pid and owner == str(self.pid) else None

    def _type(self):
        box_since = None
        keys = itertools.cycle(TYPED_KEYS)
        while box_since is None or time.monotonic() - box_since < TYPING_ON:
            box = self._box_focused() if box_since is None else None
            if box:
                box_since = time.monotonic()
                subprocess.run([CLOSE_WINDOW, hex(int(box))], env=self.env, check=True,
                               timeout=EXIT_TIMEOUT)
            self._xdotool("key", next(keys))
            self.keys_into_box += box_since is not None
            time.sleep(KEY_INTERVAL)

    def type_into(self, pid):
        self.pid = pid

    def wait(self):
        self.thread.join(timeout=EXIT_TIMEOUT + BOX_TIMEOUT)
        return not self.thread.is_alive()


class TypingIntoAnotherWindowTest(SessionTestCase):
    """openbox gives the keyboard to each new window, so a box that comes up while someone
    types into a fullscreen window gets the next keys."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.session._spawn(["openbox"], env=cls.session.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        window = cls.session._spawn(["/usr/bin/python3", FULLSCREEN_WINDOW], env=cls.session.env,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        cls.window_lines = queue.Queue()
        threading.Thread(target=lambda: [cls.window_lines.put(line.strip())
                                         for line in window.stdout], daemon=True).start()
        if cls.window_lines.get(timeout=START_TIMEOUT) != "focused":
            raise RuntimeError("the fullscreen window got no focus")

    def keys_reach_the_window(self):
        while self.window_lines.get(timeout=START_TIMEOUT) not in TYPED_KEYS:
            pass

    def test_keys_typed_as_the_box_comes_up_leave_it_up(self):
        typist = Typist(self.session.env)
        self.keys_reach_the_window()
        started, seen = [], {}

        def while_box_is_new(_):
            seen["typing ended"] = typist.wait()
            seen["up after typing"] = started[0].poll() is None

        def close_with_return(_):
            subprocess.run(["xdotool", "key", "Return"], env=self.session.env, check=True,
                           timeout=EXIT_TIMEOUT)

        run = run_popnote(self.session, self.events, POPNOTE, ["/M:Mains power lost", "/I:48"],
                          started=lambda process: (started.append(process),
                                                   typist.type_into(process.pid)),
                          on_box=while_box_is_new, close=close_with_return)
        self.assertTrue(seen["typing ended"])
        self.assertGreater(typist.keys_into_box, len(TYPED_KEYS) / 2, "keys went to the box")
        self.assertTrue(seen["up after typing"], "the typed keys or the close button closed it")
        self.assertEqual(message_of(run.box), "Mains power lost")
        self.assertEqual((run.exit_code, run.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
