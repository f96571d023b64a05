"""A virtual X display with a session bus, on which GTK programs can be started and read
back through the accessibility interface (AT-SPI).

Xvfb picks a free display number of its own; the session bus and everything it starts
(the accessibility bus among them) run in a process group of their own. Both are ended
when the session ends, also when a test fails.
"""

import ctypes
import os
import pwd
import select
import signal
import subprocess
import tempfile
import time

START_TIMEOUT = 20
PR_SET_PDEATHSIG = 1


def _end_with_parent():
    """Has the kernel end the process when the test's process ends, even if that ends
    without closing the session (killed, or aborted inside a library)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


# Who runs the tests' desktop sessions when root runs the tests: GTK never runs as root,
# so popnote shows its dialog only to a user.
TEST_USER = "nobody"


def take_on_test_user():
    """Has the test's process become TEST_USER for good, when it is root: it starts the
    session's display, buses and programs, and reads them back, as that user."""
    if os.geteuid() != 0:
        return
    user = pwd.getpwnam(TEST_USER)
    os.setgroups([])
    os.setresgid(user.pw_gid, user.pw_gid, user.pw_gid)
    os.setresuid(user.pw_uid, user.pw_uid, user.pw_uid)


def _read_line(stream, timeout, what):
    ready, _, _ = select.select([stream], [], [], timeout)
    if not ready:
        raise RuntimeError(f"{what} did not start within {timeout} s")
    line = stream.readline()
    if not line:
        raise RuntimeError(f"{what} ended before it started")
    return line.decode().strip()


class StartedInWith:
    """Starts on entering a `with` block and is closed on leaving it; a start that fails
    part-way is closed too, so nothing it started outlives the test."""

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()


class DesktopSession(StartedInWith):
    def __init__(self):
        self.processes = []
        self.env = None
        self.scratch = tempfile.TemporaryDirectory(prefix="popnote-e2e-")

    def _spawn(self, command, **options):
        process = subprocess.Popen(command, start_new_session=True,
                                   preexec_fn=_end_with_parent, **options)
        self.processes.append(process)
        return process

    def _start(self):
        read_end, write_end = os.pipe()
        self._spawn(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as display_number:
            display = ":" + _read_line(display_number, START_TIMEOUT, "Xvfb")
        runtime = os.path.join(self.scratch.name, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.scratch.name,
            "DISPLAY": display,
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
        }
        # The programs tell the time in the same zone as the tests that check it.
        if "TZ" in os.environ:
            self.env["TZ"] = os.environ["TZ"]
        # The bus hands its environment to what it starts: the accessibility bus keeps its
        # socket in this session's runtime folder, apart from any other session's.
        bus = self._spawn(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_line(bus.stdout, START_TIMEOUT,
                                                         "dbus-daemon")
        # pyatspi finds the accessibility bus through the session bus of this process.
        os.environ.update(self.env)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in self.processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout=5)
            if process.stdout:
                process.stdout.close()
        self.processes = []
        self.scratch.cleanup()


def wait_for(condition, timeout, interval=0.1):
    """Polls `condition` until it gives a true value, which is returned; None on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)
