"""Delivery to the login sessions, timed on a Debian booted with systemd as its init.

The package is installed with apt-get on a booted system (tests/linux/e2e/booted_system.py)
where users are logged in on text terminals through login. It measures:

- popnote run by root from a one-shot unit, as a UPS daemon's hook runs it, to 1, 10 and
  40 text logins: the time from its start to its return, and to the last terminal written
  (the latest change of the terminals' logs), in the unit's own clock;
- a burst of callers at once through popnote.socket, as a member of the group popnote (as
  NUT's user is), with one text login: the callers are started and held until all are let
  go together; each one's time from then to its answer, its exit code, whether every box
  reached the terminal, and the processor time that systemd spent meanwhile.

Prints the median of the rounds for each size, and the median and slowest answer of the
burst.

Arguments: the folder that holds the package (popnote_*.deb), the folder that keeps the
root file system, the rounds of each size, the callers of the burst. Run as root.
"""

import glob
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "linux" / "e2e"))
from booted_system import (BASE_PACKAGES, BootedSystem,  # noqa: E402
                           callers_at_once, package_dependencies, root_file_system)
from desktop_session import wait_for  # noqa: E402

SIZES = (1, 10, 40)
USERS = ("ann", "bob", "cy", "dee")
MEMBER = "carol"
HEADING = "*** Pellarion ***"
BOX_TIMEOUT = 120

# Run inside by root's one-shot unit: popnote's start and end in the system's clock, and
# its exit code.
TIMED_POPNOTE = ('start=$(date +%s.%N); /usr/bin/popnote "/M:$1" /I:48; code=$?; '
                 'echo "$start $(date +%s.%N) $code"')

# Run inside: the processor time that systemd (PID 1) has used, in seconds.
MANAGER_TIME = ("import os; fields = open('/proc/1/stat').read().rsplit(')', 1)[1].split(); "
                "print((int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK'))")

# Run inside: the latest change of the named files, in the system's clock.
LATEST_CHANGE = "import os, sys; print(max(os.stat(f).st_mtime_ns for f in sys.argv[1:]) / 1e9)"


def terminal_names(count):
    """The names of the first `count` text logins: the users take turns."""
    return [f"{USERS[number % len(USERS)]}-{number}" for number in range(count)]


def log_in(system, count):
    """Logs in text terminals until there are `count`."""
    for number, name in enumerate(terminal_names(count)):
        if not system.run("test", "-e", f"/run/terminal-{name}.log", check=False).returncode:
            continue
        system.log_in_on_terminal(USERS[number % len(USERS)], name)


def shown_everywhere(system, names, message):
    return all(message in system.terminal_text(name) for name in names)


def one_round(system, size, label):
    """popnote by root to the first `size` terminals: seconds to its return, to the last
    terminal written."""
    message = f"Round {label}"
    result = system.run("systemd-run", "--wait", "--pipe", "--quiet", "sh", "-c", TIMED_POPNOTE,
                        "popnote-round", message)
    start, end, code = result.stdout.split()
    if code != "0":
        raise RuntimeError(f"popnote ended with {code}: {result.stderr}")
    names = terminal_names(size)
    if not wait_for(lambda: shown_everywhere(system, names, message), BOX_TIMEOUT):
        raise RuntimeError(f"not every terminal showed {message}")
    logs = [f"/run/terminal-{name}.log" for name in names]
    last_box = float(system.run("python3", "-c", LATEST_CHANGE, *logs).stdout)
    return float(end) - float(start), last_box - float(start)


def burst(system, callers):
    """The callers' seconds to their answers and their exit codes, and how many boxes
    reached the one terminal."""
    name = terminal_names(1)[0]
    before = system.terminal_text(name).count(HEADING)
    manager_before = float(system.run("python3", "-c", MANAGER_TIME).stdout)
    ends = callers_at_once(system, MEMBER, callers, "Burst")
    wait_for(lambda: system.terminal_text(name).count(HEADING) - before >= callers, BOX_TIMEOUT)
    manager = float(system.run("python3", "-c", MANAGER_TIME).stdout) - manager_before
    return ends, system.terminal_text(name).count(HEADING) - before, manager


def main():
    package_folder, cache = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds, callers = int(sys.argv[3]), int(sys.argv[4])
    package = glob.glob(os.path.join(package_folder, "popnote_*.deb"))[0]
    root = root_file_system(cache, BASE_PACKAGES + package_dependencies(package))
    with BootedSystem(root, package_folder) as system:
        system.install(package)
        for user in USERS:
            system.add_user(user)
        system.add_user(MEMBER, "popnote")
        print(f"popnote {os.path.basename(package)}, {os.cpu_count()} cores")
        print("popnote as root from a one-shot unit, median of "
              f"{rounds} rounds: to its return / to the last terminal written")
        for size in SIZES:
            log_in(system, size)
            time.sleep(2)  # lets the logins settle
            one_round(system, size, f"{size}-warm-up")
            times = [one_round(system, size, f"{size}-{number}") for number in range(rounds)]
            returned = statistics.median(time for time, _ in times)
            last_box = statistics.median(box for _, box in times)
            print(f"  {size:3d} login sessions: {returned * 1000:7.0f} ms / "
                  f"{last_box * 1000:7.0f} ms", flush=True)
            if size == SIZES[0]:
                print(f"  {callers} callers at once through popnote.socket, one text login, "
                      f"{rounds} rounds:")
                for _ in range(rounds):
                    ends, shown, manager = burst(system, callers)
                    seconds = sorted(time for time, _ in ends)
                    answered = sum(1 for _, code in ends if code == 0)
                    print(f"    answer median {statistics.median(seconds):.2f} s, slowest "
                          f"{seconds[-1]:.2f} s; {answered} answered with 0, {shown} boxes on "
                          f"the terminal; systemd's processor time {manager:.2f} s", flush=True)


if __name__ == "__main__":
    main()
