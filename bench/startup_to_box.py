"""Prints how long Popnote.exe takes under Wine from its first call into the system to
its MessageBoxA call, for a short command line and for the longest one (32,767
characters with the terminator, about 16,000 parameters); and the part of it that the
program's own code takes, from its version query (the first thing it does after the
run-time has started) to the box.

Usage: startup_to_box.py POPNOTE_EXE LAUNCH_EXE WORK_DIR [RUNS]

Only the three calls that bound the spans are traced, so tracing adds almost nothing to
them. Each line gives medians and ranges over RUNS runs (default 5).
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from wine_session import WineSession  # noqa: E402

# The program's first call: its start-up's first constructor, which registers the unwind
# tables for C++ exceptions, asks whether GCC's run-time DLL is loaded.
FIRST_CALL = "kernel32.GetModuleHandleA"
VERSION_CALL = "kernel32.GetVersionExA"
BOX_CALL = "user32.MessageBoxA"
LONGEST_LINE = 32766


def milliseconds_to_box(session, popnote, line):
    """The spans from the first call and from the version query to the box, in ms."""
    result = session.run(popnote, line, trace=[FIRST_CALL, VERSION_CALL, BOX_CALL],
                         timestamps=True)
    first = {}
    for name, _, seconds in result.calls:
        first.setdefault(name.lower(), seconds)
    if BOX_CALL.lower() not in first or VERSION_CALL.lower() not in first:
        raise RuntimeError("the trace lacks a call: " + repr(result.calls[:4]))
    box = first[BOX_CALL.lower()]
    return ((box - result.calls[0][2]) * 1000, (box - first[VERSION_CALL.lower()]) * 1000)


def spread(values):
    return f"{statistics.median(values):6.1f} ms ({min(values):.1f} to {max(values):.1f})"


def main():
    popnote, launcher, work_dir = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    tail = b" /M:Mains power lost /I:48"
    room = LONGEST_LINE - len(b"Popnote.exe") - len(tail)
    lines = {
        "short line": b'Popnote.exe "/M:Mains power lost" /I:48',
        "16,000 parameters": b"Popnote.exe" + b" a" * (room // 2) + b"a" * (room % 2) + tail,
    }
    with WineSession(work_dir, launcher) as session:
        for name, line in lines.items():
            spans = [milliseconds_to_box(session, popnote, line) for _ in range(runs)]
            print(f"{name:18} {len(line):5} bytes, {runs} runs:"
                  f" start-up to box {spread([whole for whole, _ in spans])},"
                  f" own code {spread([own for _, own in spans])}")


if __name__ == "__main__":
    main()
