"""Arguments typed after ./run.sh reach Popnote.exe as popnote on Linux reads them: the
line that run.sh builds (scripts/wine-command-line.py), passed in UTF-16 so that Windows
turns it into the locale's code page, shows the message that popnote shows for the same
arguments (tests/typed_arguments.py, which the tests of popnote check too)."""

import os
import subprocess
import sys

from popup_case import PopupCase, main, run

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
sys.path.insert(0, os.path.join(SOURCE, "tests"))
from typed_arguments import CODE_PAGES, TYPED_ARGUMENTS  # noqa: E402

COMMAND_LINE_SCRIPT = os.path.join(SOURCE, "scripts", "wine-command-line.py")


def run_sh_line(arguments, lang):
    """The UTF-16 line that run.sh gives launch.exe for `arguments` typed under `lang`."""
    env = dict(os.environ, LANG=lang, LC_ALL=lang)
    return subprocess.run(["/usr/bin/python3", COMMAND_LINE_SCRIPT,
                           *[argument.encode() for argument in arguments]],
                          env=env, stdout=subprocess.PIPE, check=True).stdout


class TypedArgumentsTest(PopupCase):
    def test_box_shows_what_popnote_on_linux_shows(self):
        for lang, arguments, message in TYPED_ARGUMENTS:
            with self.subTest(lang=lang, arguments=arguments):
                result = run(run_sh_line(arguments, lang), lang=lang, utf16=True)
                self.assertShowsMessage(result, message.encode(CODE_PAGES[lang]))


if __name__ == "__main__":
    main()
