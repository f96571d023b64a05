"""What popnote answers as a Linux command: --help and --version, alone, on standard
output, and its manual page as man shows it."""

import os
import re
import subprocess
import unittest

from e2e_setup import POPNOTE
from popnote_run import EXIT_TIMEOUT, WITHOUT_LOGIN_SESSIONS

MANUAL = os.environ["POPNOTE_MANUAL"]
TOP = os.path.join(os.path.dirname(__file__), "..", "..", "..")


def project_version():
    """The version as the project sets it, in project() of CMakeLists.txt."""
    with open(os.path.join(TOP, "CMakeLists.txt")) as cmake_lists:
        return re.search(r"^project\(Popnote VERSION ([0-9.]+) ", cmake_lists.read(), re.M)[1]


def run(arguments, **options):
    # No display and nobody logged in: a run that tried to show something would fail with
    # code 1.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", **options}
    return subprocess.run([*WITHOUT_LOGIN_SESSIONS, POPNOTE, *arguments], env=env,
                          capture_output=True, text=True, timeout=EXIT_TIMEOUT)


class HelpAndVersionTest(unittest.TestCase):
    def test_version(self):
        result = run(["--version"])
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, f"popnote {project_version()}\n", ""))

    def test_help(self):
        result = run(["--help"])
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue(result.stdout.startswith("Usage: popnote [/M:text] [/I:number]\n"))
        for subject in ["/M:text", "/I:number", "16 error", "32 question", "48 warning",
                        "64 information", "LC_TIME", "/run/popnote.socket", "group popnote",
                        "Exit status:\n  0 ", "\n  1 "]:
            self.assertIn(subject, result.stdout)
        self.assertTrue(all(len(line) < 80 for line in result.stdout.splitlines()))

    def test_only_as_the_only_argument(self):
        # With anything beside them, they are parameters of a command line like any other:
        # here the message cannot be shown without a display or a login session.
        for arguments in [["--help", "/M:Mains power lost"], ["/M:Mains power lost", "--version"]]:
            with self.subTest(arguments=arguments):
                result = run(arguments)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.endswith("\n\nMains power lost\n"))
        for arguments in [["--help", "--version"], ["--HELP"], ["/?"]]:
            with self.subTest(arguments=arguments):
                self.assertEqual(run(arguments).returncode, 0)
                self.assertEqual(run(arguments).stdout, "")


class ManualPageTest(unittest.TestCase):
    def test_man_shows_it_without_warnings(self):
        for locale in ["C.UTF-8", "C"]:
            with self.subTest(locale=locale):
                result = subprocess.run(
                    ["man", "--warnings", "-l", MANUAL], capture_output=True, text=True,
                    env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale,
                         "MANWIDTH": "80", "MAN_KEEP_FORMATTING": ""},
                    timeout=EXIT_TIMEOUT)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                page = result.stdout
                self.assertIn(f"popnote {project_version()}", page)
                for section in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "DATE AND TIME",
                                "DISPLAY", "LOGIN SESSIONS", "FROM A UPS DAEMON", "EXIT STATUS",
                                "FILES"]:
                    self.assertRegex(page, f"(?m)^{section}$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
