"""The timestamp line of the real popnote in the user's own locale, against the second
of the run."""

import locale
import time
import unittest

from e2e_setup import POPNOTE, SessionTestCase
from popnote_run import run_popnote


def expected_lines(pattern, first_second, last_second, names_locale="C"):
    """The line for each second from `first_second` to `last_second`: the date alone in
    the first second after midnight."""
    date_pattern, _, time_pattern = pattern.partition("|")
    previous = locale.setlocale(locale.LC_TIME)
    locale.setlocale(locale.LC_TIME, names_locale)
    try:
        lines = []
        for second in range(int(first_second), int(last_second) + 1):
            moment = time.localtime(second)
            line = time.strftime(date_pattern, moment)
            if (moment.tm_hour, moment.tm_min, moment.tm_sec) != (0, 0, 0):
                line += " " + time.strftime(time_pattern, moment)
            lines.append(line)
        return lines
    finally:
        locale.setlocale(locale.LC_TIME, previous)


class TimestampTest(SessionTestCase):
    def test_line_in_the_users_locale(self):
        # The date and time as popnote writes them, "|" between the two; names come from
        # the locale itself.
        cases = [
            ("en_US.UTF-8", "%m/%d/%Y|%I:%M:%S %p", "C"),
            ("de_DE.UTF-8", "%d.%m.%Y|%H:%M:%S", "C"),
            ("ja_JP.UTF-8", "%Y年%m月%d日|%H:%M:%S", "C"),
            ("ar_SA.UTF-8", "%A %-d %B %Y|%-H:%M:%S", "ar_SA.UTF-8"),
            ("C.UTF-8", "%m/%d/%y|%H:%M:%S", "C"),
        ]
        for user_locale, pattern, names_locale in cases:
            with self.subTest(locale=user_locale):
                started = time.time()
                run = run_popnote(self.session, self.events, POPNOTE, ["/M:Time"],
                                  env=self.env(LANG=user_locale))
                line, _, message = run.box.text.partition("\n\n")
                self.assertEqual(message, "Time")
                self.assertIn(line, expected_lines(pattern, started, time.time(), names_locale))

    def test_lc_time_decides_over_lang(self):
        started = time.time()
        run = run_popnote(self.session, self.events, POPNOTE, ["/M:Time"],
                          env=self.env(LANG="en_US.UTF-8", LC_TIME="de_DE.UTF-8"))
        line = run.box.text.partition("\n")[0]
        self.assertIn(line, expected_lines("%d.%m.%Y|%H:%M:%S", started, time.time()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
