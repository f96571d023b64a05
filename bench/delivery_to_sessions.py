"""Delivery of one message to several login sessions at once.

popnote, run as root without a display, shows its box in every graphical login session,
each dialog from a process of the session's user. This measures the time from popnote's
start to the last of those dialogs mapped, for 1 and for 4 X11 sessions, each on a display
of its own (Xvfb run as the session's user, with an accessibility bus, as a desktop has
one), on a machine of login sessions that only this benchmark sees
(tests/linux/e2e/login_machine.py). The rounds alternate 1 and 4 sessions, so that the load
of a shared machine falls on both alike; one round of each comes first to warm the caches.
Prints the medians, their ratio, and when popnote itself returned, which it does once every
box is up.

Arguments: popnote, the display listener (tests/linux/e2e/bell_listener.c), the number of
rounds of each size. Run as root.
"""

import os
import select
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "linux" / "e2e"))
from login_machine import LoginMachine  # noqa: E402
from session_records import Session  # noqa: E402

MAP_TIMEOUT = 60
SIZES = (1, 4)
# Lets the displays take the last dialogs down before the next round starts.
PAUSE = 0.5


class Listeners:
    """One display listener per display, whose map events are timed as they come."""

    def __init__(self, command, displays):
        self.processes = []
        for display in displays:
            env = {"DISPLAY": display.name, "XAUTHORITY": display.cookie}
            process = subprocess.Popen([command], env=env, stdout=subprocess.PIPE)
            self.processes.append(process)
            if process.stdout.readline().strip() != b"ready":
                raise RuntimeError(f"the display listener on {display.name} did not start")

    def first_maps(self, listeners, timeout):
        """The time of the first map event on each of the first `listeners` displays."""
        times = {}
        deadline = time.perf_counter() + timeout
        streams = {process.stdout.fileno(): index
                   for index, process in enumerate(self.processes[:listeners])}
        while len(times) < listeners:
            left = deadline - time.perf_counter()
            ready, _, _ = select.select(list(streams), [], [], max(left, 0))
            if not ready:
                raise RuntimeError("not every dialog was mapped in time")
            now = time.perf_counter()
            for stream in ready:
                chunk = os.read(stream, 4096)
                if not chunk:
                    raise RuntimeError("a display listener ended")
                if b"map " in chunk:
                    times.setdefault(streams[stream], now)
        return times.values()

    def drain(self):
        for process in self.processes:
            while select.select([process.stdout], [], [], 0)[0]:
                os.read(process.stdout.fileno(), 4096)

    def close(self):
        for process in self.processes:
            process.terminate()
            process.wait()
            process.stdout.close()


def end_dialogs(users):
    """Ends every popnote of the test users, whose dialogs are still up."""
    uids = {str(user.uid) for user in users}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as comm, open(f"/proc/{entry}/status") as status:
                named_popnote = comm.read().strip() in ("popnote", "popnote-dialog")
                uid = next(line.split()[1] for line in status if line.startswith("Uid:"))
            if named_popnote and uid in uids:
                os.kill(int(entry), 15)
        except (FileNotFoundError, ProcessLookupError):
            continue


def one_round(machine, popnote, listeners, sessions, size):
    machine.sessions.clear()
    for session in sessions[:size]:
        machine.sessions.add(session)
    listeners.drain()
    started = time.perf_counter()
    process = subprocess.Popen([popnote, "/M:Mains power lost", "/I:48"],
                               env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
    last_map = max(listeners.first_maps(size, MAP_TIMEOUT)) - started
    exit_code = process.wait(timeout=MAP_TIMEOUT)
    returned = time.perf_counter() - started
    if exit_code != 0:
        raise RuntimeError(f"popnote ended with {exit_code}")
    end_dialogs(machine.users)
    time.sleep(PAUSE)
    return last_map, returned


def main():
    popnote, listener, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with LoginMachine() as machine:
        displays, sessions = [], []
        for number in range(max(SIZES)):
            user = machine.users[number % len(machine.users)]
            # The user's default cookie file, as an X11 login leaves it.
            display = machine.desktop(user).add_display(
                cookie=os.path.join(user.home, ".Xauthority"))
            displays.append(display)
            sessions.append(Session(str(number + 1), user, "x11", display=display.name,
                                    seat="seat0" if number == 0 else None))
        listeners = Listeners(listener, displays)
        try:
            for size in SIZES:
                one_round(machine, popnote, listeners, sessions, size)
            measured = {size: [] for size in SIZES}
            returned = {size: [] for size in SIZES}
            for _ in range(rounds):
                for size in SIZES:
                    last_map, exit_time = one_round(machine, popnote, listeners, sessions, size)
                    measured[size].append(last_map)
                    returned[size].append(exit_time)
        finally:
            listeners.close()
    for size in SIZES:
        times = measured[size]
        print(f"{size} session(s): last dialog mapped after {statistics.median(times) * 1000:.0f} ms"
              f" (median of {len(times)}; {min(times) * 1000:.0f} to {max(times) * 1000:.0f} ms),"
              f" popnote returned after {statistics.median(returned[size]) * 1000:.0f} ms")
    ratio = statistics.median(measured[4]) / statistics.median(measured[1])
    print(f"4 sessions / 1 session: {ratio:.2f} (target: at most 2)")


if __name__ == "__main__":
    main()
