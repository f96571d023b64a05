"""Start-up of popnote beside the dialog that Linux scripts use today and beside the floor.

Measures, on a virtual X display with a session bus, the time from starting a program to
the X server's MapNotify of its top-level window, for popnote, for `zenity --warning` and
for a bare C program that shows one GtkMessageDialog, all three with the caption
"Pellarion", the warning icon and the same text. The runs are paired: each round starts
the three one after another, in an order that rotates from round to round, so that the
load of a shared machine falls on all three alike. One round before the measured ones
warms the caches and starts the accessibility bus. Prints each program's median, the
ratios of popnote's median to the others', and the median of the ratios within a round,
which the load of the machine sways least.

Arguments: popnote, the display listener (tests/linux/e2e/bell_listener.c), the bare
dialog, the number of rounds.
"""

import os
import select
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "linux" / "e2e"))
from desktop_session import DesktopSession  # noqa: E402

MESSAGE = "Mains power lost"
MAP_TIMEOUT = 30
# Lets the display take the last window down before the next program starts.
PAUSE = 0.3


class Listener:
    """The lines that the display listener prints, each read as soon as it comes."""

    def __init__(self, command, env):
        self.process = subprocess.Popen([command], env=env, stdout=subprocess.PIPE)
        self.pending = b""
        if self.next_line(MAP_TIMEOUT) != "ready":
            raise RuntimeError("the display listener did not start")

    def next_line(self, timeout):
        deadline = time.perf_counter() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.perf_counter()
            ready, _, _ = select.select([self.process.stdout], [], [], max(left, 0))
            if not ready:
                raise RuntimeError("no window was mapped in time")
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise RuntimeError("the display listener ended")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


def start_to_map(command, listener, env):
    """Seconds from starting `command` to the first top-level window it maps; the program
    is ended afterwards."""
    started = time.perf_counter()
    program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while not listener.next_line(MAP_TIMEOUT).startswith("map "):
            pass  # popnote rings the bell first
        return time.perf_counter() - started
    finally:
        program.terminate()
        program.wait()
        time.sleep(PAUSE)


def main():
    popnote, listener_command, bare_dialog, rounds = sys.argv[1:5]
    rounds = int(rounds)
    # What popnote shows for its command line: the date and time, an empty line and the
    # message.
    text = time.strftime("%m/%d/%y %H:%M:%S") + "\n\n" + MESSAGE
    programs = {
        "popnote": [popnote, f"/M:{MESSAGE}", "/I:48"],
        "zenity": ["zenity", "--warning", "--title", "Pellarion", "--text", text],
        "bare GtkMessageDialog": [bare_dialog, text],
    }
    names = list(programs)
    times = {name: [] for name in names}
    with DesktopSession() as session:
        listener = Listener(listener_command, session.env)
        try:
            for round_number in range(rounds + 1):
                shift = round_number % len(names)
                for name in names[shift:] + names[:shift]:
                    seconds = start_to_map(programs[name], listener, session.env)
                    if round_number > 0:
                        times[name].append(seconds)
        finally:
            listener.close()

    medians = {name: statistics.median(values) for name, values in times.items()}
    print(f"Start to MapNotify of the dialog, {rounds} paired rounds "
          f"(load average {os.getloadavg()[0]:.2f}):")
    for name in names:
        values = sorted(times[name])
        print(f"  {name:<22} median {medians[name] * 1000:6.1f} ms   "
              f"(fastest {values[0] * 1000:.1f}, slowest {values[-1] * 1000:.1f})")
    for other in names[1:]:
        paired = statistics.median(p / o for p, o in zip(times["popnote"], times[other]))
        print(f"popnote / {other:<22} {medians['popnote'] / medians[other]:.2f} "
              f"(median of the rounds' ratios {paired:.2f})")


if __name__ == "__main__":
    main()
