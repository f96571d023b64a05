"""What the end-to-end tests share: the Wine session, running Popnote in it, and checking
the box it showed.

Each test file is run as: test_x.py POPNOTE_EXE LAUNCH_EXE WORK_DIR [unittest arguments]
"""

import datetime
import os
import re
import sys
import unittest

from wine_session import WineSession, image_range

IDOK = 1
TOPMOST = 0x00040000
NO_ICON, HAND, QUESTION, EXCLAMATION, ASTERISK = 0x00, 0x10, 0x20, 0x30, 0x40
MB_OK_ICONHAND_TASKMODAL = 0x2010
# The calls whose order and arguments the tests read from Wine's trace.
TRACED = ["kernel32.GetVersionExA", "user32.MessageBeep", "kernel32.GetLocalTime",
          "user32.MessageBoxA"]


class Environment:
    popnote = None
    launcher = None
    session = None


ENV = Environment()


def main():
    ENV.popnote, ENV.launcher, work_dir = sys.argv[1:4]
    with WineSession(work_dir, ENV.launcher) as ENV.session:
        program = unittest.main(module="__main__", argv=[sys.argv[0]] + sys.argv[4:],
                                exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)


def run(command_line, program=None, **options):
    """Runs Popnote (or `program`) with the exact bytes `command_line`, tracing TRACED."""
    return ENV.session.run(program or ENV.popnote, command_line, trace=TRACED, **options)


def seconds_of_run(result):
    """Every local time, to the second, at which the program can have read the clock."""
    start = datetime.datetime.strptime(result.started[:19], "%Y-%m-%d %H:%M:%S")
    end = datetime.datetime.strptime(result.ended[:19], "%Y-%m-%d %H:%M:%S")
    moment = start
    while moment <= end:
        yield moment
        moment += datetime.timedelta(seconds=1)


def timestamp_line(result):
    return result.boxes[0]["text"].split(b"\r\n")[0]


class PopupCase(unittest.TestCase):
    def assertShowsMessage(self, result, message, icon=NO_ICON):
        """One box, read back from its window, with the message under the timestamp line,
        one OK button (its label is the locale's) and the icon; and one MessageBoxA call with no owner, the caption
        "Pellarion" and the topmost style with that icon; exit code 0."""
        self.assertFalse(result.timed_out)
        self.assertEqual(len(result.boxes), 1)
        box = result.boxes[0]
        self.assertEqual(box["caption"], b"Pellarion")
        timestamp, separator, shown = box["text"].partition(b"\r\n\r\n")
        self.assertEqual(separator, b"\r\n\r\n")
        self.assertNotIn(b"\r\n", timestamp)
        self.assertEqual(shown, message)
        self.assertEqual(box["icon"], icon != NO_ICON)
        self.assertEqual([number for number, _ in box["buttons"]], [IDOK])
        self.assertEqual(result.exit_code, 0)
        (arguments,) = result.traced_calls("user32.MessageBoxA")
        self.assertEqual(int(arguments.split(",")[0], 16), 0)
        self.assertRegex(arguments, r' "Pellarion",[0-9a-f]{8}$')
        self.assertEqual(int(arguments.rsplit(",", 1)[1], 16), TOPMOST | icon)

    def assertTimestampIn(self, result, line_at):
        """The timestamp line is `line_at(t)` for a second t during the run."""
        self.assertIn(timestamp_line(result), [line_at(t) for t in seconds_of_run(result)])

    def assertReportsOutOfMemory(self, result, program):
        """The failure report of a build whose first allocation fails: one "Application
        Error" box naming the module and an address inside it, then exit code 1."""
        self.assertFalse(result.timed_out)
        self.assertEqual(result.exit_code, 1)
        self.assertEqual(len(result.boxes), 1)
        box = result.boxes[0]
        self.assertEqual(box["caption"], b"Application Error")
        module = re.escape(os.path.basename(program).encode())
        match = re.fullmatch(
            rb"Exception EOutOfMemory in module " + module + rb" at ([0-9A-F]{8})\.\r\n"
            rb"Out of memory\.\r\n", box["text"])
        self.assertIsNotNone(match, box["text"])
        # The address lies inside the program's image, counted from its start.
        self.assertLess(int(match.group(1), 16), len(image_range(program)))
        (arguments,) = result.traced_calls("user32.MessageBoxA")
        self.assertEqual(int(arguments.split(",")[0], 16), 0)
        self.assertRegex(arguments, r' "Application Error",[0-9a-f]{8}$')
        self.assertEqual(int(arguments.rsplit(",", 1)[1], 16), MB_OK_ICONHAND_TASKMODAL)
