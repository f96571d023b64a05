"""The dialog of the real popnote on a virtual display: title, text with Linux line ends,
icon, button, keep-above, the bell before it, and the exit code after each way of closing
it."""

import os
import subprocess
import sys
import unittest

from e2e_setup import CLOSE_WINDOW, POPNOTE, SessionTestCase
from popnote_run import EXIT_TIMEOUT, message_of, run_popnote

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
