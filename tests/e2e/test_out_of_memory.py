"""Running out of memory end to end, with test builds of Popnote: the failure report and
exit code 1, whether only the program's first allocation fails or the whole heap is used
up, so that the C++ run-time gets no memory either."""

import os

from popup_case import PopupCase, main, run

# The environment variable that names each test build, and what runs out in it.
BUILDS = [
    # The program's first allocation fails; the exception is thrown and caught.
    "POPNOTE_OUT_OF_MEMORY_EXE",
    # Every heap allocation fails from the start: the run-time has no reserve for the
    # exception and gives up.
    "POPNOTE_WITHOUT_HEAP_EXE",
    # The heap is used up after the run-time's reserve: the exception is made, but the
    # run-time gets no memory for its record of the exceptions in flight and gives up.
    "POPNOTE_HEAP_USED_UP_EXE",
]


class OutOfMemoryTest(PopupCase):
    def test_failure_report(self):
        for variable in BUILDS:
            with self.subTest(build=variable):
                program = os.environ[variable]
                result = run(b'Popnote.exe "/M:Mains power lost" /I:48', program=program)
                self.assertReportsOutOfMemory(result, program)


if __name__ == "__main__":
    main()
