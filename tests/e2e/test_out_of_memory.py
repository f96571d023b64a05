"""Running out of memory end to end, with a test build of Popnote whose first allocation
fails: the failure report and exit code 1."""

import os
import re

from popup_case import PopupCase, main, run
from wine_session import image_range

MB_OK_ICONHAND_TASKMODAL = 0x2010


class OutOfMemoryTest(PopupCase):
    def test_failure_report(self):
        program = os.environ["POPNOTE_OUT_OF_MEMORY_EXE"]
        result = run(b'Popnote.exe "/M:Mains power lost" /I:48', program=program)
        self.assertFalse(result.timed_out)
        self.assertEqual(result.exit_code, 1)
        self.assertEqual(len(result.boxes), 1)
        box = result.boxes[0]
        self.assertEqual(box["caption"], b"Application Error")
        match = re.fullmatch(
            rb"Exception EOutOfMemory in module PopnoteOutOfMemory\.exe at ([0-9A-F]{8})\.\r\n"
            rb"Out of memory\.\r\n", box["text"])
        self.assertIsNotNone(match, box["text"])
        # The address lies inside the program's image, counted from its start.
        self.assertLess(int(match.group(1), 16), len(image_range(program)))
        (arguments,) = result.traced_calls("user32.MessageBoxA")
        self.assertEqual(int(arguments.split(",")[0], 16), 0)
        self.assertRegex(arguments, r' "Application Error",[0-9a-f]{8}$')
        self.assertEqual(int(arguments.rsplit(",", 1)[1], 16), MB_OK_ICONHAND_TASKMODAL)


if __name__ == "__main__":
    main()
