"""How the real popnote ends: silently without a message, with the reason and the box's
text on standard error without an X display and without anybody logged in, after the box
for the longest argument list the system allows, and after the failure report when memory
runs out."""

import os
import subprocess
import time
import unittest

from e2e_setup import POPNOTE, SessionTestCase
from popnote_run import EXIT_TIMEOUT, WITHOUT_LOGIN_SESSIONS, run_popnote
from test_timestamp import expected_lines

OUT_OF_MEMORY = os.environ["POPNOTE_OUT_OF_MEMORY"]


def unused_display():
    """A display number that no X server on this machine listens on."""
    number = 4000
    while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
        number += 1
    return f":{number}"


def fits(arguments, env):
    """Whether the system starts popnote with these arguments and environment."""
    try:
        subprocess.run([POPNOTE, *arguments], env=env, timeout=EXIT_TIMEOUT,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return True
    except OSError:  # E2BIG: the list is too long
        return False


def filler(total_bytes):
    """Parameters without options, with blanks in them, taking `total_bytes` bytes of the
    argument area (each argument's terminating zero and its pointer included)."""
    piece = "no option here " * 6 + "x"  # 97 bytes, 106 with zero and pointer
    count, left = divmod(total_bytes, len(piece) + 1 + 8)
    arguments = [piece] * count
    if left > 9:
        arguments.append("y" * (left - 9))
    return arguments


class ExitCodeTest(SessionTestCase):
    def test_nothing_to_show(self):
        cases = [[], ["/I:48"], ["/M:"], ["/M:   ", "/I:16"], ["/M:abc", "/M:"], ["other"]]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                run = run_popnote(self.session, self.events, POPNOTE, arguments,
                                  expect_box=False)
                self.assertEqual(run.exit_code, 0)
                self.assertEqual(run.stderr, "")
                self.assertEqual(run.events, [], "no bell and no window")

    def test_without_a_display(self):
        no_display = dict(self.session.env)
        del no_display["DISPLAY"]
        nobody = "and nobody is logged in on a display or a terminal"
        no_x = f"cannot open the X display, {nobody}"
        wayland_only = f"cannot open the Wayland display or an X display, {nobody}"
        cases = [
            ("unset", no_display, no_x),
            ("unused", self.env(DISPLAY=unused_display()), no_x),
            ("Wayland empty", dict(no_display, WAYLAND_DISPLAY=""), no_x),
            ("Wayland only", dict(no_display, WAYLAND_DISPLAY="wayland-0"), wayland_only),
            ("Wayland, X unused", self.env(DISPLAY=unused_display(), WAYLAND_DISPLAY="wayland-0"),
             wayland_only),
        ]
        for name, env, reason in cases:
            with self.subTest(display=name):
                started = time.time()
                run = run_popnote(self.session, self.events, POPNOTE,
                                  ["/M:Mains power lost", "/I:48"], env=env, expect_box=False,
                                  prefix=WITHOUT_LOGIN_SESSIONS)
                self.assertEqual(run.exit_code, 1)
                why, timestamp, rest = run.stderr.split("\n", 2)
                self.assertEqual(why, f"popnote: {reason}, so the message cannot be shown")
                # C.UTF-8, the session's locale, writes the date and time this way.
                self.assertIn(timestamp,
                              expected_lines("%m/%d/%y|%H:%M:%S", started, time.time()))
                self.assertEqual(rest, "\nMains power lost\n")
                run = run_popnote(self.session, self.events, POPNOTE, ["/I:48"], env=env,
                                  expect_box=False, prefix=WITHOUT_LOGIN_SESSIONS)
                self.assertEqual((run.exit_code, run.stderr), (0, ""))

    def test_failure_report_without_a_display(self):
        no_display = dict(self.session.env)
        del no_display["DISPLAY"]
        run = run_popnote(self.session, self.events, OUT_OF_MEMORY, ["/M:Mains power lost"],
                          env=no_display, expect_box=False, prefix=WITHOUT_LOGIN_SESSIONS)
        self.assertEqual(run.exit_code, 1)
        self.assertRegex(run.stderr, r"^popnote: cannot open the X display, so the message "
                                     r"cannot be shown\nException EOutOfMemory in module "
                                     r"[^\r\n/\\]+ at [0-9A-F]{8}\.\nOut of memory\.\n\n$")

    def test_longest_argument_list(self):
        tail = ["/M:Longest list", "/I:64"]
        # The same sizes without an option, so that the probes show nothing.
        probe_tail = ["/X:Longest list", "/J:64"]
        low, high = 0, 4 * 1024 * 1024
        while high - low > 1:
            middle = (low + high) // 2
            if fits([*filler(middle), *probe_tail], self.session.env):
                low = middle
            else:
                high = middle
        self.assertFalse(fits([*filler(low + 120), *probe_tail], self.session.env))
        run = run_popnote(self.session, self.events, POPNOTE, [*filler(low), *tail])
        self.assertEqual(run.box.text.partition("\n\n")[2], "Longest list")
        self.assertEqual(run.box.icon, "Information")
        self.assertEqual(run.exit_code, 0)

    def test_failure_report_when_memory_runs_out(self):
        run = run_popnote(self.session, self.events, OUT_OF_MEMORY, ["/M:Mains power lost"])
        self.assertEqual(run.box.title, "Application Error")
        self.assertEqual(run.box.icon, "Error")
        self.assertEqual(run.box.buttons, ["OK"])
        self.assertNotIn("_NET_WM_STATE_ABOVE", run.box.window_state)
        self.assertRegex(run.box.text, r"^Exception EOutOfMemory in module [^\r\n/\\]+ at "
                                       r"[0-9A-F]{8}\.\nOut of memory\.\n$")
        self.assertEqual(run.exit_code, 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
