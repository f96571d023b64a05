"""End-to-end tests: the real Popnote.exe under Wine, with exact command lines.

Usage: test_popup.py POPNOTE_EXE LAUNCH_EXE WORK_DIR [unittest arguments]
"""

import datetime
import os
import sys
import unittest

from wine_session import WineSession

POPNOTE = None
SESSION = None

OK_BUTTON = (1, b"OK")
TOPMOST = 0x00040000
NO_ICON, HAND, QUESTION, EXCLAMATION, ASTERISK = 0x00, 0x10, 0x20, 0x30, 0x40
TRACED = ["kernel32.GetVersionExA", "user32.MessageBeep", "kernel32.GetLocalTime",
          "user32.MessageBoxA"]


def setUpModule():
    SESSION.__enter__()


def tearDownModule():
    SESSION.__exit__(None, None, None)


def run(command_line, **options):
    return SESSION.run(POPNOTE, command_line, trace=TRACED, **options)


def seconds_of_run(result):
    """Every local time, to the second, at which the program can have read the clock."""
    start = datetime.datetime.strptime(result.started[:19], "%Y-%m-%d %H:%M:%S")
    end = datetime.datetime.strptime(result.ended[:19], "%Y-%m-%d %H:%M:%S")
    moment = start
    while moment <= end:
        yield moment
        moment += datetime.timedelta(seconds=1)


def united_states_line(t):
    date = f"{t.month}/{t.day}/{t.year}"
    if (t.hour, t.minute, t.second) == (0, 0, 0):
        return date
    hour = t.hour % 12 or 12
    marker = "AM" if t.hour < 12 else "PM"
    return f"{date} {hour}:{t.minute:02}:{t.second:02} {marker}"


def german_line(t):
    date = f"{t.day:02}.{t.month:02}.{t.year}"
    if (t.hour, t.minute, t.second) == (0, 0, 0):
        return date
    return f"{date} {t.hour:02}:{t.minute:02}:{t.second:02}"


class PopupTest(unittest.TestCase):
    def assertShowsMessage(self, result, message, icon=NO_ICON):
        """One box, read back from its window, with the message under the timestamp line,
        one OK button and the icon; and one MessageBoxA call with no owner, the caption
        "Pellarion" and the topmost style with that icon."""
        self.assertFalse(result.timed_out)
        self.assertEqual(len(result.boxes), 1)
        box = result.boxes[0]
        self.assertEqual(box["caption"], b"Pellarion")
        timestamp, separator, shown = box["text"].partition(b"\r\n\r\n")
        self.assertEqual(separator, b"\r\n\r\n")
        self.assertNotIn(b"\r\n", timestamp)
        self.assertEqual(shown, message)
        self.assertEqual(box["icon"], icon != NO_ICON)
        self.assertEqual(box["buttons"], [OK_BUTTON])
        self.assertEqual(result.exit_code, 0)
        (arguments,) = result.traced_calls("user32.MessageBoxA")
        self.assertEqual(int(arguments.split(",")[0], 16), 0)
        self.assertRegex(arguments, r' "Pellarion",[0-9a-f]{8}$')
        self.assertEqual(int(arguments.rsplit(",", 1)[1], 16), TOPMOST | icon)

    def test_messages_and_icons(self):
        cases = [
            (b'Popnote.exe "/M:Mains power lost" /I:48', b"Mains power lost", EXCLAMATION),
            (b"Popnote.exe /M:hello /I:16", b"hello", HAND),
            (b"Popnote.exe /m:Test /i:32", b"Test", QUESTION),
            (b"Popnote.exe /M:Test /I:$40", b"Test", ASTERISK),
            (b"Popnote.exe /M:Test /I:256", b"Test", NO_ICON),
            (b"Popnote.exe /M:Test /I:abc", b"Test", NO_ICON),
            (b'"C:\\My Apps\\Popnote.exe" /M:"Power fail" now /I:0x11', b"Power fail", HAND),
            (b'Popnote.exe a "" b /M:"unbalanced text  ', b"unbalanced text", NO_ICON),
            (b'Popnote.exe\t/M:first\r/M:"tab\there"\n/I:17', b"tab\there", HAND),
        ]
        for command_line, message, icon in cases:
            with self.subTest(command_line=command_line):
                self.assertShowsMessage(run(command_line), message, icon)

    def test_nothing_to_show_ends_quietly(self):
        for command_line in [b"Popnote.exe", b"Popnote.exe /I:16", b"Popnote.exe /M:abc /M:",
                             b'Popnote.exe "/M:   "', b'Popnote.exe a "']:
            with self.subTest(command_line=command_line):
                result = run(command_line)
                self.assertEqual(result.boxes, [])
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.traced_calls("user32.MessageBoxA"), [])
                self.assertEqual(result.traced_calls("user32.MessageBeep"), [])

    def test_calls_on_the_nt_family(self):
        result = run(b'Popnote.exe "/M:Mains power lost" /I:48')
        self.assertShowsMessage(result, b"Mains power lost", EXCLAMATION)
        self.assertEqual(result.traced_order(), ["GetVersionExA", "GetLocalTime", "MessageBoxA"])
        self.assertIn('\\r\\n\\r\\nMains power lost"', result.traced_calls("user32.MessageBoxA")[0])

    def test_beep_before_the_clock_outside_the_nt_family(self):
        key = r"HKCU\Software\Wine\AppDefaults\Popnote.exe"
        SESSION.set_registry(key, "Version", "win98")
        try:
            result = run(b"Popnote.exe /M:Test")
        finally:
            SESSION.delete_registry(key, "Version")
        self.assertShowsMessage(result, b"Test")
        self.assertEqual(result.traced_order(),
                         ["GetVersionExA", "MessageBeep", "GetLocalTime", "MessageBoxA"])
        self.assertEqual([int(a, 16) for a in result.traced_calls("user32.MessageBeep")], [0])

    def test_timestamp_in_the_users_locale(self):
        for lang, line in [("en_US.UTF-8", united_states_line), ("de_DE.UTF-8", german_line)]:
            with self.subTest(lang=lang):
                result = run(b"Popnote.exe /M:Test", lang=lang)
                self.assertShowsMessage(result, b"Test")
                timestamp = result.boxes[0]["text"].split(b"\r\n")[0].decode("ascii")
                self.assertIn(timestamp, [line(t) for t in seconds_of_run(result)])


if __name__ == "__main__":
    POPNOTE, launcher, work_dir = sys.argv[1:4]
    SESSION = WineSession(work_dir, launcher)
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
