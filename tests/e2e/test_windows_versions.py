"""Popnote under every Windows version that Wine can report to a program, from Windows 95
to Windows 10 (Windows 11 reports the same NT 10.0 platform as Windows 10): the box, the
beep before the clock outside the NT family and never on it, and exit code 0; and the
failure report on a system of each family."""

import contextlib
import os

from popup_case import ENV, EXCLAMATION, PopupCase, main, run

# Wine's name of each version, and whether it belongs to the NT family.
VERSIONS = [
    ("win95", False),
    ("win98", False),
    ("winme", False),
    ("nt40", True),
    ("win2k", True),
    ("winxp", True),
    ("winvista", True),
    ("win7", True),
    ("win8", True),
    ("win81", True),
    ("win10", True),
]

CALLS_ON_NT = ["GetVersionExA", "GetLocalTime", "MessageBoxA"]
CALLS_OUTSIDE_NT = ["GetVersionExA", "MessageBeep", "GetLocalTime", "MessageBoxA"]


@contextlib.contextmanager
def version_setting(program):
    """A function that makes Wine report a given version to `program` alone; the default
    comes back when the block ends. Each change is one registry write, so a new version
    simply overwrites the last."""
    key = "HKCU\\Software\\Wine\\AppDefaults\\" + os.path.basename(program)
    try:
        yield lambda version: ENV.session.set_registry(key, "Version", version)
    finally:
        ENV.session.delete_registry(key, "Version")


class WindowsVersionTest(PopupCase):
    def test_popup_on_every_version(self):
        with version_setting(ENV.popnote) as report_version:
            for version, nt_family in VERSIONS:
                with self.subTest(version=version):
                    report_version(version)
                    result = run(b'Popnote.exe "/M:Mains power lost" /I:48')
                    self.assertShowsMessage(result, b"Mains power lost", EXCLAMATION)
                    self.assertEqual(result.traced_order(),
                                     CALLS_ON_NT if nt_family else CALLS_OUTSIDE_NT)
                    if not nt_family:
                        beeps = result.traced_calls("user32.MessageBeep")
                        self.assertEqual([int(sound, 16) for sound in beeps], [0])

    def test_failure_report_on_both_families(self):
        program = os.environ["POPNOTE_OUT_OF_MEMORY_EXE"]
        with version_setting(program) as report_version:
            for version in ["win98", "win10"]:
                with self.subTest(version=version):
                    report_version(version)
                    result = run(b'Popnote.exe "/M:Mains power lost" /I:48', program=program)
                    self.assertReportsOutOfMemory(result, program)


if __name__ == "__main__":
    main()
