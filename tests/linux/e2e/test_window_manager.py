"""The dialog of the real popnote under a window manager (openbox), which gives the
keyboard to each new window: keys typed into a fullscreen window as the box comes up, and
its close button pressed then, do not close it; Return a moment later does. A file of its
own, as the accessibility bus that the tests read dialogs through is the first desktop's
of the test's process."""

import itertools
import os
import queue
import subprocess
import threading
import time
import unittest

from desktop_session import START_TIMEOUT
from e2e_setup import CLOSE_WINDOW, POPNOTE, SessionTestCase
from popnote_run import BOX_TIMEOUT, EXIT_TIMEOUT, message_of, run_popnote

FULLSCREEN_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "fullscreen_window.py")
# Keys of a fast typist, one every 80 ms: those that close a box, among others.
TYPED_KEYS = ["a", "space", "Return", "b", "KP_Enter", "Escape"]
KEY_INTERVAL = 0.08
CLOSABLE_WITHIN = 5  # seconds after the box got the focus, for a wait of one second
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
        self.box_since = None  # when the box got the focus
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
        keys = itertools.cycle(TYPED_KEYS)
        while self.box_since is None or time.monotonic() - self.box_since < TYPING_ON:
            box = self._box_focused() if self.box_since is None else None
            if box:
                self.box_since = time.monotonic()
                subprocess.run([CLOSE_WINDOW, hex(int(box))], env=self.env, check=True,
                               timeout=EXIT_TIMEOUT)
            self._xdotool("key", next(keys))
            self.keys_into_box += self.box_since is not None
            time.sleep(KEY_INTERVAL)

    def type_into(self, pid):
        self.pid = pid

    def wait(self):
        self.thread.join(timeout=EXIT_TIMEOUT + BOX_TIMEOUT)
        return not self.thread.is_alive()


class TypingIntoAnotherWindowTest(SessionTestCase):
    """A box that comes up while someone types into a fullscreen window gets the next keys."""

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
            seen["closable after"] = time.monotonic() - typist.box_since
            subprocess.run(["xdotool", "key", "Return"], env=self.session.env, check=True,
                           timeout=EXIT_TIMEOUT)

        run = run_popnote(self.session, self.events, POPNOTE, ["/M:Mains power lost", "/I:48"],
                          started=lambda process: (started.append(process),
                                                   typist.type_into(process.pid)),
                          on_box=while_box_is_new, close=close_with_return)
        self.assertTrue(seen["typing ended"])
        self.assertGreater(typist.keys_into_box, len(TYPED_KEYS) / 2, "keys went to the box")
        self.assertTrue(seen["up after typing"], "the typed keys or the close button closed it")
        # Shut for a moment, not for long: OK could be pressed soon after the typing ended.
        self.assertLess(seen["closable after"], CLOSABLE_WITHIN)
        self.assertEqual(message_of(run.box), "Mains power lost")
        self.assertEqual((run.exit_code, run.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
