"""Running out of memory end to end, with a test build of Popnote whose first allocation
fails: the failure report and exit code 1."""

import os

from popup_case import PopupCase, main, run


class OutOfMemoryTest(PopupCase):
    def test_failure_report(self):
        program = os.environ["POPNOTE_OUT_OF_MEMORY_EXE"]
        result = run(b'Popnote.exe "/M:Mains power lost" /I:48', program=program)
        self.assertReportsOutOfMemory(result, program)


if __name__ == "__main__":
    main()
