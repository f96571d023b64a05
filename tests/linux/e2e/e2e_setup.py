"""What every end-to-end test file shares: the programs under test, from the environment
that CTest sets, and one desktop session for the whole file."""

import os
import unittest

from desktop_session import DesktopSession, take_on_test_user
from popnote_run import DisplayEvents

POPNOTE = os.environ["POPNOTE"]
# The dialog program, the only one of popnote's that loads GTK, installed beside popnote.
POPNOTE_DIALOG = os.path.realpath(
    os.path.join(os.path.dirname(POPNOTE), "..", "libexec", "popnote", "popnote-dialog"))
BELL_LISTENER = os.environ["POPNOTE_BELL_LISTENER"]
CLOSE_WINDOW = os.environ["POPNOTE_CLOSE_WINDOW"]


class SessionTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        take_on_test_user()
        cls.session = DesktopSession().__enter__()
        cls.addClassCleanup(cls.session.close)
        cls.events = DisplayEvents(cls.session, BELL_LISTENER)

    def env(self, **changes):
        env = dict(self.session.env)
        env.update(changes)
        return env
