"""./run.sh as a user runs it on a machine without a display: the terminal shows only the
script's own lines, whatever Wine writes, and a run that shows no box leaves no screenshot
of an earlier one behind. (It replaces the project's build/popup.png.)"""

import os
import subprocess
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), os.pardir, os.pardir))
SCREENSHOT = os.path.join(SOURCE, "build", "popup.png")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def run_sh(*arguments):
    """What ./run.sh wrote to the terminal, standard output and error together."""
    env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
    result = subprocess.run([os.path.join(SOURCE, "run.sh"), *arguments], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=1800)
    return result.returncode, result.stdout.decode(errors="replace").splitlines()


class RunShTest(unittest.TestCase):
    def test_box_then_no_box(self):
        status, lines = run_sh("/M:Mains power lost", "/I:48")
        self.assertEqual(status, 0)
        self.assertEqual(lines, [f"Screenshot of the box: {SCREENSHOT} (OK was pressed)",
                                 "Popnote exit code 0"])
        with open(SCREENSHOT, "rb") as picture:
            self.assertEqual(picture.read(len(PNG_SIGNATURE)), PNG_SIGNATURE)

        status, lines = run_sh("/I:48")
        self.assertEqual(status, 0)
        self.assertEqual(lines, ["No box was shown (no message given).",
                                 "Popnote exit code 0"])
        self.assertFalse(os.path.exists(SCREENSHOT))


if __name__ == "__main__":
    unittest.main(verbosity=2)
