"""A test user's desktop as a login leaves it: the runtime folder /run/user/UID, the
user's session bus at /run/user/UID/bus, and X displays of the user's own, each with its
cookie and accessibility bus; optionally a stand-in for the user's systemd manager on the
bus. Everything runs as the user, so root without the cookie cannot open the displays and
the bus refuses root, as on a real desktop.

The dialogs on a display are read back, and their buttons pressed, through AT-SPI by a
process of the user (user_programs.py).
"""

import json
import os
import subprocess
import sys
from dataclasses import dataclass

from desktop_session import START_TIMEOUT, _end_with_parent, _read_line, wait_for
from popnote_run import BOX_TIMEOUT, EXIT_TIMEOUT, Box

# Where the users' buses write what they say, in the machine's private /run.
MACHINE_STATE_LOGS = "/run/popnote-e2e"
USER_PROGRAMS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "user_programs.py")
X11_SOCKETS = "/tmp/.X11-unix"


@dataclass(frozen=True)
class Display:
    name: str  # such as ":7"
    cookie: str  # the file that holds the display's cookie, for XAUTHORITY


@dataclass(frozen=True)
class Dialog:
    pid: int  # the process that shows it
    box: Box


def login_environment(user=None):
    """The environment a login gives `user` (root when None), in the C locale."""
    env = {"LANG": "C.UTF-8"}
    if user:
        env.update(PATH="/usr/local/bin:/usr/bin:/bin", HOME=user.home, USER=user.name,
                   LOGNAME=user.name)
    else:
        env.update(PATH="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                   HOME="/root", USER="root", LOGNAME="root")
    # The programs tell the time in the same zone as the tests that check it.
    if "TZ" in os.environ:
        env["TZ"] = os.environ["TZ"]
    return env


def _user_programs():
    """user_programs.py, which the user's python3 reads from standard input, as the user
    need not be able to read the working tree."""
    with open(USER_PROGRAMS, "rb") as program:
        return program.read()


class UserDesktop:
    def __init__(self, machine, user):
        self.machine = machine
        self.user = user
        self.displays = []
        self.runtime = f"/run/user/{user.uid}"
        os.mkdir(self.runtime, 0o700)
        os.chown(self.runtime, user.uid, user.gid)
        # What the user's bus says, such as the services it was asked to start.
        self.bus_log = os.path.join(MACHINE_STATE_LOGS, f"bus-{user.name}.log")
        self.bus_address = self._start_bus(f"unix:path={self.runtime}/bus", self.bus_log)

    def env(self, display=None):
        """The environment of the user's programs on `display`: a login's, with the
        runtime folder, the session bus and, for a display, DISPLAY and XAUTHORITY."""
        env = login_environment(self.user)
        env.update(XDG_RUNTIME_DIR=self.runtime, DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        if display:
            env.update(DISPLAY=display.name, XAUTHORITY=display.cookie)
        return env

    def _start_bus(self, address, log=os.devnull):
        """Starts a session bus of the user's that listens on `address`, writing what it
        says to `log`; its address."""
        with open(log, "ab") as messages:
            bus = self._start(["dbus-daemon", "--session", "--address", address, "--nofork",
                               "--nopidfile", "--print-address=1"], login_environment(self.user),
                              stdout=subprocess.PIPE, stderr=messages)
        return _read_line(bus.stdout, START_TIMEOUT, "the session bus")

    def _start(self, command, env, **options):
        return self.machine.start(command, user=self.user, env=env, **options)

    def _run(self, command, env=None, input=None, timeout=EXIT_TIMEOUT):
        """Runs `command` as the user to its end; its standard output."""
        result = subprocess.run(command, env=env or self.env(), input=input, cwd=self.user.home,
                                user=self.user.uid, group=self.user.gid,
                                extra_groups=os.getgrouplist(self.user.name, self.user.gid),
                                preexec_fn=_end_with_parent, capture_output=True,
                                timeout=timeout)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} as {self.user.name}: "
                               f"{result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode()

    def add_display(self, cookie=None):
        """Starts an X display of the user's whose cookie is written to `cookie` (by default
        a file in the runtime folder; ~/.Xauthority for the user's default), with an
        accessibility bus for the user's programs on it."""
        count = len(self.displays) + 1
        cookie = cookie or os.path.join(self.runtime, f"Xauthority.{count}")
        secret = self._run(["mcookie"]).strip()
        # The server's copy holds the cookie for any display, as the number is the server's
        # choice; the user's file then gets it for that display alone, beside any others.
        server_cookie = os.path.join(self.runtime, f"Xvfb-auth.{count}")
        # In xauth's numeric form: family ffff (any address), no display number, the
        # protocol's name and the cookie, each after its length.
        self._run(["xauth", "-f", server_cookie, "nmerge", "-"],
                  input=f"ffff 0000  0000  0012 {b'MIT-MAGIC-COOKIE-1'.hex()} 0010 {secret}\n"
                  .encode())
        os.makedirs(X11_SOCKETS, 0o1777, exist_ok=True)
        read_end, write_end = os.pipe()
        # Without -noreset the server would start afresh whenever its last client left, and
        # drop what is set on its root window, such as the accessibility bus's address.
        self._start(["Xvfb", "-displayfd", str(write_end), "-auth", server_cookie, "-noreset",
                     "-screen", "0", "1024x768x24", "-nolisten", "tcp"], self.env(),
                    pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as display_number:
            display = Display(":" + _read_line(display_number, START_TIMEOUT, "Xvfb"), cookie)
        self._run(["xauth", "-f", cookie, "add", display.name, ".", secret])
        self._start_accessibility(display)
        self.displays.append(display)
        return display

    def _start_accessibility(self, display):
        # GTK programs on the display find the accessibility bus through the root window's
        # AT_SPI_BUS, so each display has its own. Its launcher also owns org.a11y.Bus on a
        # session bus, which only one can: the first display's on the user's bus, as on a
        # desktop, each further one's on a bus of its own.
        env = self.env(display)
        if self.displays:
            env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus(f"unix:dir={self.runtime}")
        self._start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: "AT_SPI_BUS(" in self._run(
                ["xprop", "-root", "AT_SPI_BUS"], self.env(display)), START_TIMEOUT):
            raise RuntimeError(f"no accessibility bus on {display.name}")

    def serve_manager(self, environment):
        """Starts a stand-in for the user's systemd manager on the user's bus whose
        Environment property is `environment`, a list such as ["DISPLAY=:5", ...]."""
        manager = self._start([sys.executable, "-", "serve-manager", *environment], self.env(),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        manager.stdin.write(_user_programs())
        manager.stdin.close()
        if _read_line(manager.stdout, START_TIMEOUT, "the manager's stand-in") != "ready":
            raise RuntimeError("the manager's stand-in did not take its name")

    def _user_program(self, display, arguments, timeout=EXIT_TIMEOUT):
        return self._run([sys.executable, "-", *arguments], self.env(display),
                         input=_user_programs(), timeout=timeout)

    def dialogs(self, display, wait_for_count=1, timeout=BOX_TIMEOUT):
        """The dialogs on `display`, once there are `wait_for_count` of them, or all there
        are after `timeout` seconds."""
        found = json.loads(self._user_program(
            display, ["dialogs", str(wait_for_count), str(timeout)], timeout + EXIT_TIMEOUT))
        return [Dialog(entry.pop("pid"), Box(**entry)) for entry in found]

    def press(self, display, pid, button="OK"):
        """Presses `button` in the dialog of process `pid` on `display`."""
        self._user_program(display, ["press", str(pid), button])
