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
SCREEN = ["-screen", "0", "1024x768x24", "-nolisten", "tcp"]


def _free_display_number():
    """A display number that no X server on this machine has taken."""
    number = 200
    while os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"{X11_SOCKETS}/X{number}"):
        number += 1
    return number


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
        self.servers = {}  # the X server's process of each display, by its name
        self.accessibility_on_user_bus = False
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
        server = self._start(["Xvfb", "-displayfd", str(write_end), "-auth", server_cookie,
                              "-noreset", *SCREEN], self.env(), pass_fds=(write_end,),
                             stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as display_number:
            display = Display(":" + _read_line(display_number, START_TIMEOUT, "Xvfb"), cookie)
        self._run(["xauth", "-f", cookie, "add", display.name, ".", secret])
        self.servers[display.name] = server
        self._start_accessibility(display)
        self.displays.append(display)
        return display

    def startx(self, env, put_in_session):
        """Starts an X display as startx does from a text console: xinit runs the X server
        (Xvfb here) and a client, `sleep`, with DISPLAY set; the cookie is in the user's
        ~/.Xauthority. `put_in_session` is called with the process id of xinit's starter
        before it starts, so that all of them are in the session. `env` is xinit's."""
        number = _free_display_number()
        display = Display(f":{number}", os.path.join(self.user.home, ".Xauthority"))
        secret = self._run(["mcookie"]).strip()
        self._run(["xauth", "-f", display.cookie, "add", display.name, ".", secret])
        os.makedirs(X11_SOCKETS, 0o1777, exist_ok=True)
        starter = self._start(
            ["/bin/sh", "-c", 'read go && exec "$@"', "startx", "xinit", "/bin/sleep", "infinity",
             "--", "/usr/bin/Xvfb", display.name, "-auth", display.cookie, "-noreset", *SCREEN],
            env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        put_in_session(starter.pid)
        starter.stdin.write(b"go\n")
        starter.stdin.close()
        if not wait_for(lambda: os.path.exists(f"{X11_SOCKETS}/X{number}"), START_TIMEOUT):
            raise RuntimeError(f"xinit started no X server on {display.name}")
        self._start_accessibility(display)
        self.displays.append(display)
        return display

    def _start_accessibility(self, display):
        # GTK programs on the display find the accessibility bus through the root window's
        # AT_SPI_BUS, so each display has its own. Its launcher also owns org.a11y.Bus on a
        # session bus, which only one can: the first one's on the user's bus, as on a
        # desktop, each further one's on a bus of its own.
        env = self.env(display)
        if self.accessibility_on_user_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus(f"unix:dir={self.runtime}")
        self._start_launcher(env)
        if not wait_for(lambda: "AT_SPI_BUS(" in self._run(
                ["xprop", "-root", "AT_SPI_BUS"], self.env(display)), START_TIMEOUT):
            raise RuntimeError(f"no accessibility bus on {display.name}")

    def _start_launcher(self, env):
        self._start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if env["DBUS_SESSION_BUS_ADDRESS"] == self.bus_address:
            self.accessibility_on_user_bus = True

    def start_wayland_accessibility(self):
        """The accessibility bus of the user's programs on Wayland displays, which GTK asks
        the user's bus for (found through XDG_RUNTIME_DIR alone)."""
        if not self.accessibility_on_user_bus:
            self._start_launcher(self.env())

    def serve_manager(self, environment):
        """Starts a stand-in for the user's systemd manager on the user's bus whose
        Environment property is `environment`, a list such as ["DISPLAY=:5", ...]."""
        manager = self._start([sys.executable, "-", "serve-manager", *environment], self.env(),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        manager.stdin.write(_user_programs())
        manager.stdin.close()
        if _read_line(manager.stdout, START_TIMEOUT, "the manager's stand-in") != "ready":
            raise RuntimeError("the manager's stand-in did not take its name")

    def _user_program(self, env, arguments, timeout=EXIT_TIMEOUT):
        return self._run([sys.executable, "-", *arguments], env, input=_user_programs(),
                         timeout=timeout)

    def dialogs(self, display, wait_for_count=1, timeout=BOX_TIMEOUT):
        """The dialogs on X `display`, once there are `wait_for_count` of them, or all there
        are after `timeout` seconds."""
        return self.dialogs_on_x(self.env(display), wait_for_count, timeout)

    def dialogs_on_x(self, env, wait_for_count=1, timeout=BOX_TIMEOUT):
        """The same of the X display that `env`, the user's programs' environment, names."""
        return self._dialogs(env, "dialogs", wait_for_count, timeout)

    def wayland_dialogs(self, env, wait_for_count=1, timeout=BOX_TIMEOUT):
        """The same of the dialogs shown on Wayland, by the user's programs of `env`."""
        return self._dialogs(env, "wayland-dialogs", wait_for_count, timeout)

    def _dialogs(self, env, command, wait_for_count, timeout):
        found = json.loads(self._user_program(
            env, [command, str(wait_for_count), str(timeout)], timeout + EXIT_TIMEOUT))
        return [Dialog(entry.pop("pid"), Box(**entry)) for entry in found]

    def press(self, display, pid, button="OK"):
        """Presses `button` in the dialog of process `pid` on X `display`."""
        self.press_in(self.env(display), pid, button)

    def press_in(self, env, pid, button="OK"):
        """Presses `button` in the dialog of process `pid`, as a program of `env`, once it
        can be pressed."""
        self._user_program(env, ["press", str(pid), button])

    def wait_until_closable(self, env, pid):
        """Waits until the dialog of process `pid` (of `env`'s desktop) can be closed: not
        for a moment after it is shown."""
        self._user_program(env, ["wait-closable", str(pid)])
