"""./run.sh as a user runs it on a machine without a display.

RunShTest: the terminal shows only the script's own lines, whatever Wine writes, and a run
that shows no box leaves no screenshot of an earlier one behind. (It replaces this
checkout's build/popup.png.)

RunShRecoveryTest: Wine's start-up fails as it does where Wine runs through QEMU, its
server crashing or the user interrupting the first run, and ./run.sh still ends by itself
within minutes, leaves nothing running, and the next run shows the box. It works in a
copy of the checkout, built and given its own Wine prefix, so that what it does to Wine
touches no other test's prefix.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), os.pardir, os.pardir))
SCREENSHOT = os.path.join(SOURCE, "build", "popup.png")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Longer than the worst a run can take when all goes wrong: a failed start and a failed
# retry, each within ./run.sh's time limits; the build of a fresh copy comes on top.
RUN_LIMIT_SECONDS = 900
# Sent this long after the checkout's Wine server appeared, while Wine made the prefix,
# SIGSEGV gave the hang that had been seen on a fresh checkout where Wine runs through QEMU.
SIGNAL_DELAY_SECONDS = 4


def without_display():
    return {key: value for key, value in os.environ.items() if key != "DISPLAY"}


RETRY = re.compile(r"Wine did not start: .*\. Trying once more with a new Wine prefix\.")


def run_sh(*arguments):
    """What ./run.sh wrote to the terminal, standard output and error together, without
    the line that says it starts Wine once more: where Wine runs through QEMU its start
    fails now and then, which RunShRecoveryTest tests."""
    result = subprocess.run([os.path.join(SOURCE, "run.sh"), *arguments],
                            env=without_display(), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=1800)
    lines = result.stdout.decode(errors="replace").splitlines()
    return result.returncode, [line for line in lines if not RETRY.fullmatch(line)]


def screenshot_lines(checkout):
    return [f"Screenshot of the box: {checkout}/build/popup.png (OK was pressed)",
            "Popnote exit code 0"]


class RunShTest(unittest.TestCase):
    def test_box_then_no_box(self):
        status, lines = run_sh("/M:Mains power lost", "/I:48")
        self.assertEqual(status, 0)
        self.assertEqual(lines, screenshot_lines(SOURCE))
        with open(SCREENSHOT, "rb") as picture:
            self.assertEqual(picture.read(len(PNG_SIGNATURE)), PNG_SIGNATURE)

        status, lines = run_sh("/I:48")
        self.assertEqual(status, 0)
        self.assertEqual(lines, ["No box was shown (no message given).",
                                 "Popnote exit code 0"])
        self.assertFalse(os.path.exists(SCREENSHOT))


def copy_checkout(destination):
    """Copies the checkout's files as they are now, changes included, without its build."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], cwd=SOURCE, check=True,
                            stdout=subprocess.PIPE).stdout
    for name in listed.decode().split("\0"):
        path = os.path.join(SOURCE, name)
        if name and os.path.isfile(path):
            os.makedirs(os.path.dirname(os.path.join(destination, name)), exist_ok=True)
            shutil.copy2(path, os.path.join(destination, name))


def processes_in(folder):
    """The processes that Wine runs with a prefix under `folder`: {process id: command}."""
    found = {}
    wanted = ("WINEPREFIX=" + folder + "/").encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if not any(v.startswith(wanted) for v in environ.read().split(b"\0")):
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                found[int(entry)] = cmdline.read().replace(b"\0", b" ").decode(
                    errors="replace")
        except OSError:
            pass  # ended meanwhile, or not ours to read
    return found


def servers_in(folder):
    return sorted(pid for pid, command in processes_in(folder).items()
                  if "wineserver" in command)


def kill_quietly(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass


class AfterServerAppears:
    """Does `act(run, server)` to the Wine servers of the checkout in the order they
    appear, to the first `delays[0]` seconds after it appears, to the second `delays[1]`
    seconds after it appears, and so on; to none after those."""

    def __init__(self, act, *delays):
        self.act = act
        self.delays = delays
        self.appeared = {}  # process id: when it was first seen, in the order seen
        self.acted = 0

    def __call__(self, run):
        now = time.monotonic()
        for server in servers_in(run.wine_dir):
            self.appeared.setdefault(server, now)
        if self.acted < min(len(self.delays), len(self.appeared)):
            server, appeared = list(self.appeared.items())[self.acted]
            if now - appeared >= self.delays[self.acted]:
                self.act(run, server)
                self.acted += 1


def crash(run, server):
    kill_quietly(server, signal.SIGSEGV)
    run.note("SIGSEGV to its Wine server")


def interrupt(run, server):
    """Ctrl-C, as a terminal sends it: SIGINT to every process of the run's group."""
    os.killpg(run.process.pid, signal.SIGINT)
    run.note("SIGINT to the run")


class Run:
    """One ./run.sh in the copy, in a process group of its own, its output in a file."""

    def __init__(self, checkout, fault=None):
        self.checkout = checkout
        self.wine_dir = os.path.join(checkout, "build", "wine")
        self.fault = fault
        self.started = time.monotonic()
        self.events = []
        self.output_path = os.path.join(checkout, "run.sh.out")
        with open(self.output_path, "wb") as output:
            self.process = subprocess.Popen(
                [os.path.join(checkout, "run.sh"), "/M:Mains power lost", "/I:48"],
                env=without_display(), stdin=subprocess.DEVNULL, stdout=output,
                stderr=subprocess.STDOUT, start_new_session=True)

    def note(self, event):
        self.events.append(f"{time.monotonic() - self.started:.0f} s {event}")

    def wait(self):
        """Waits for the run to end and returns its exit status and output lines, or
        None as the status when it did not end in time."""
        while self.process.poll() is None:
            if time.monotonic() - self.started > RUN_LIMIT_SECONDS:
                return None, self.output()
            if self.fault:
                self.fault(self)
            time.sleep(0.1)
        self.note(f"ended with status {self.process.returncode}")
        return self.process.returncode, self.output()

    def wine_log(self):
        """The lines of build/wine.log that say what the run did and what went wrong."""
        with open(os.path.join(self.checkout, "build", "wine.log"), "rb") as log:
            lines = log.read().decode(errors="replace").splitlines()
        return [line for line in lines if line.startswith("---") or "crash" in line or
                "signal" in line or "error" in line.lower()]

    def output(self):
        with open(self.output_path, "rb") as output:
            return output.read().decode(errors="replace").splitlines()

    def end_everything(self):
        """Ends whatever the run left: its process group (the script, Xvfb) and Wine's
        processes, which leave the group. Returns the commands of those still running a
        few seconds after the run ended."""
        deadline = time.monotonic() + 10
        while processes_in(self.wine_dir) and time.monotonic() < deadline:
            time.sleep(0.5)
        left = list(processes_in(self.wine_dir).values())
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        for pid in processes_in(self.wine_dir):
            kill_quietly(pid, signal.SIGKILL)
        self.process.wait()
        return left


class RunShRecoveryTest(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.checkout = tempfile.mkdtemp(prefix="popnote-run-sh-")
        copy_checkout(cls.checkout)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.checkout, ignore_errors=True)

    def run_sh(self, what, fault=None):
        run = Run(self.checkout, fault)
        try:
            status, lines = run.wait()
        finally:
            left = run.end_everything()
        print(f"\n{what}: " + ", ".join(run.events), file=sys.stderr)
        print("".join(f"  wine.log: {line}\n" for line in run.wine_log()), file=sys.stderr)
        self.assertIsNotNone(status, f"./run.sh did not end by itself: {lines}")
        self.assertEqual(left, [], "./run.sh left Wine running")
        return status, lines

    def assertShowsBox(self, status, lines, first_lines=()):
        self.assertEqual((status, lines), (0, [*first_lines,
                                               *screenshot_lines(self.checkout)]))

    def test_wine_fails_to_start(self):
        retry = " Trying once more with a new Wine prefix."
        # The first run of a fresh checkout: the server crashes while the prefix is made.
        # The run makes it again and shows the box, and so does the next run.
        status, lines = self.run_sh("first run, server crashed",
                                    AfterServerAppears(crash, SIGNAL_DELAY_SECONDS))
        self.assertShowsBox(status, lines, ["Wine did not start: Wine's server crashed "
                                            "while making the Wine prefix." + retry])
        self.assertShowsBox(*self.run_sh("next run"))

        # Wine's server crashes as Wine starts in the whole prefix, and again while the
        # new prefix is made: the run ends saying so and what to do.
        status, lines = self.run_sh("run whose servers both crashed",
                                    AfterServerAppears(crash, 0, SIGNAL_DELAY_SECONDS))
        self.assertEqual(status, 1)
        self.assertRegex(lines[0], RETRY)
        self.assertEqual(lines[1], "Wine did not start, twice, the second time in a new "
                         "Wine prefix: Wine's server crashed while making the Wine prefix.")
        advice = " ".join(lines[2:])
        self.assertIn(f"Its messages are in {self.checkout}/build/wine.log.", advice)
        self.assertIn("run ./run.sh again.", advice)

        # The user interrupts a run while the prefix is made; it ends at once, and the next
        # run makes the prefix again and shows the box.
        self.assertEqual(self.run_sh("interrupted run",
                                     AfterServerAppears(interrupt, SIGNAL_DELAY_SECONDS)),
                         (130, []))
        self.assertShowsBox(*self.run_sh("next run"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
