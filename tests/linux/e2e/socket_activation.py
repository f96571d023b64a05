"""popnote.socket and its service on a LoginMachine, where systemd is not the init: the
socket's and the service's settings read from their units, and the service run in either of
the two ways it is run. As the README runs it where systemd is not the init,
systemd-socket-activate listens on the socket and starts the service for each connection;
as systemd runs popnote.service, the service is handed the listening socket itself and
takes the connections. The log that the service writes to is read back by the test.
"""

import configparser
import grp
import os
import pwd
import re
import shlex
import socket
import subprocess
import sys
from dataclasses import dataclass

from desktop_session import wait_for
from login_machine import MACHINE_STATE

SOURCE_UNITS = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                            os.pardir, "debian")
PACKAGE_UNITS = "usr/lib/systemd/system"
LOG = os.path.join(MACHINE_STATE, "popnote-service.log")
START_TIMEOUT = 20
END_TIMEOUT = 60  # an instance lasts while its boxes are up, once they are closed

# What systemd hands popnote.service besides its socket: the system's locale and
# the invocation's id. None of it belongs to the boxes the service shows as other users.
SERVICE_ENVIRONMENT = {"LANG": "en_US.UTF-8", "INVOCATION_ID": "5f1c0ffee0ddba11"}
SERVICE_UMASK = 0o022

# systemd-socket-activate's own lines in the log.
SPAWNED = re.compile(r"Spawned .* as PID (\d+)\.")
DIED = re.compile(r"Child (\d+) died with code (\d+)")


@dataclass(frozen=True)
class Units:
    socket_path: str  # ListenStream
    socket_user: str
    socket_group: str
    socket_mode: int
    accept: bool  # one service started for each connection
    exec_start: list  # the service's command


def _unit_section(path, section):
    unit = configparser.ConfigParser(strict=False, interpolation=None)
    unit.optionxform = str  # systemd's keys are case-sensitive
    with open(path) as unit_file:
        unit.read_file(unit_file)
    return unit[section]


def read_units(package_root=None):
    """The settings of the package's units (from the unpacked package at `package_root`,
    else from debian/ in this working tree)."""
    folder = os.path.join(package_root, PACKAGE_UNITS) if package_root else SOURCE_UNITS
    socket = _unit_section(os.path.join(folder, "popnote.socket"), "Socket")
    service = _unit_section(os.path.join(folder, "popnote.service"), "Service")
    return Units(socket["ListenStream"], socket["SocketUser"], socket["SocketGroup"],
                 int(socket["SocketMode"], 8),
                 socket.get("Accept", "no") in ("yes", "true", "on", "1"),
                 shlex.split(service["ExecStart"]))


class ActivatedService:
    """The socket of `units` made by systemd-socket-activate in the machine, with the
    units' owner, group and mode, and one instance of `command` (the service as root)
    started for each connection, as the README has it where systemd is not the init."""

    def __init__(self, machine, units, command):
        self.machine = machine
        self.units = units
        self.command = command

    def start(self):
        log = os.open(LOG, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
        listening = len(self.lines())
        settings = [f"--setenv={name}={value}" for name, value in SERVICE_ENVIRONMENT.items()]
        # The service has systemd's default umask, which the socket is made with too:
        # nobody but root can connect before its mode is set.
        self.machine.start(
            ["systemd-socket-activate", "--accept", f"--listen={self.units.socket_path}",
             "--fdname=connection", *settings, *self.command],
            env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "SYSTEMD_LOG_TARGET": "console",
                 "SYSTEMD_LOG_COLOR": "0"},
            umask=SERVICE_UMASK, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(log)
        if not wait_for(lambda: any(line.startswith("Listening on ")
                                    for line in self.lines()[listening:]), START_TIMEOUT):
            raise RuntimeError(f"systemd-socket-activate did not listen: {self.lines()}")
        os.chown(self.units.socket_path, pwd.getpwnam(self.units.socket_user).pw_uid,
                 grp.getgrnam(self.units.socket_group).gr_gid)
        os.chmod(self.units.socket_path, self.units.socket_mode)

    def lines(self):
        """Every line of the log so far: systemd-socket-activate's and its instances'."""
        try:
            with open(LOG, errors="replace") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def mark(self):
        """Where the log is now, for the lines that come after it."""
        return len(self.lines())

    def popnote_lines(self, since):
        """What the service's instances wrote after `since`."""
        return [line for line in self.lines()[since:] if line.startswith("popnote: ")]

    def instances(self, since):
        """The process ids of the instances started after `since`, in order."""
        return [int(match[1]) for match in map(SPAWNED.fullmatch, self.lines()[since:])
                if match]

    def exit_code(self, pid):
        """How instance `pid` ended: the exit code, or the number of the signal that ended
        it (systemd-socket-activate says no more); None while it runs."""
        for match in map(DIED.fullmatch, self.lines()):
            if match and int(match[1]) == pid:
                return int(match[2])
        return None

    def wait_for_instance(self, since):
        """The process id of the first instance started after `since`."""
        found = wait_for(lambda: self.instances(since), START_TIMEOUT)
        if not found:
            raise AssertionError("no instance of the service was started")
        return found[0]

    def wait_for_end(self, pid):
        """Instance `pid`'s exit code (or signal) once it has ended; None if it runs on."""
        ended = wait_for(lambda: self.exit_code(pid) is not None, END_TIMEOUT)
        return self.exit_code(pid) if ended else None


# Puts the listening socket on descriptor 3 and says so, as systemd does, then becomes the
# service.
HAND_OVER = """
import os, sys
os.dup2(int(sys.argv[1]), 3)
os.environ.update(LISTEN_PID=str(os.getpid()), LISTEN_FDS="1")
os.execv(sys.argv[2], sys.argv[2:])
"""


class ListeningService:
    """`command` (the service as root) started as systemd starts popnote.service: with the
    socket of `units`, made with the units' owner, group and mode, handed over listening
    (LISTEN_FDS, LISTEN_PID, the socket on descriptor 3). It is started once: it is up to
    the test to start it again, as systemd would at the next connection."""

    def __init__(self, machine, units, command):
        self.machine = machine
        self.units = units
        self.command = command
        self.process = None

    def start(self):
        """Starts the service; its process."""
        path = self.units.socket_path
        if os.path.exists(path):
            os.unlink(path)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        os.chown(path, pwd.getpwnam(self.units.socket_user).pw_uid,
                 grp.getgrnam(self.units.socket_group).gr_gid)
        os.chmod(path, self.units.socket_mode)
        listener.listen()
        log = os.open(LOG, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
        self.process = self.machine.start(
            [sys.executable, "-c", HAND_OVER, str(listener.fileno()), *self.command],
            env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", **SERVICE_ENVIRONMENT},
            umask=SERVICE_UMASK, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
            pass_fds=[listener.fileno()])
        os.close(log)
        listener.close()
        return self.process

    def lines(self):
        """Every line of the log so far."""
        try:
            with open(LOG, errors="replace") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []
