"""NUT watching a simulated UPS on a LoginMachine, set up in /etc/nut as an administrator
sets it up (the machine's /etc and /run are its own): the dummy-ups driver takes the UPS's
variables from a file, upsd serves them on a free port of 127.0.0.1, and upsmon, a
secondary that never shuts anything down, runs NOTIFYCMD as the user nut for the events
it is told to. Each program runs in the foreground as its systemd unit runs it, so that
the machine owns it and ends it; what it writes to standard error goes to a log file.
"""

import grp
import os
import socket
import subprocess
import time

from desktop_session import START_TIMEOUT, wait_for
from login_machine import MACHINE_STATE

CONFIGURATION = "/etc/nut"
STATE = "/run/nut"
LOGS = os.path.join(MACHINE_STATE, "nut")
UPS = "dummy"
MONITOR_USER = "monitor"
MONITOR_PASSWORD = "secret"
POLL_TIMEOUT = 30  # a new status through the driver and upsd, on a slow shared machine

# The environment of a system service: systemd's PATH.
DAEMON_ENVIRONMENT = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}


def _free_port():
    """A TCP port of 127.0.0.1 that nothing listens on, rather than NUT's 3493, which
    another upsd on this machine may hold."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _new_version(path, text):
    """Writes `text` into a new file beside `path`, readable by the group nut as NUT's own
    files are, to be renamed over `path`; its path."""
    new_path = path + ".new"
    with open(new_path, "w") as new:
        new.write(text)
    os.chown(new_path, 0, grp.getgrnam("nut").gr_gid)
    os.chmod(new_path, 0o640)
    return new_path


class SimulatedUps:
    def __init__(self, machine, notify_command, notify_types):
        self.machine = machine
        self.notify_command = notify_command
        self.notify_types = notify_types
        self.port = _free_port()
        # The UPS as upsmon names it in its texts, such as "UPS dummy@127.0.0.1:4242 on battery".
        self.name = f"{UPS}@127.0.0.1:{self.port}"
        self.data = os.path.join(CONFIGURATION, UPS + ".dev")
        self.data_time = int(time.time())

    def start(self):
        """Starts the driver and upsd (as their units and upsdrvctl start them, but in the
        foreground) with the UPS on line power, and returns once upsd serves it; upsmon is
        started on its own by start_monitor()."""
        os.makedirs(LOGS, exist_ok=True)
        # The driver and upsd, as nut, make their sockets there.
        os.makedirs(STATE, exist_ok=True)
        os.chown(STATE, 0, grp.getgrnam("nut").gr_gid)
        os.chmod(STATE, 0o770)
        self._configure()
        self.set_status("OL", wait=False)
        self._start_daemon("dummy-ups", ["/lib/nut/dummy-ups", "-a", UPS, "-F"])
        self._start_daemon("upsd", ["/sbin/upsd", "-F"])
        if not wait_for(lambda: self.status() == "OL", START_TIMEOUT):
            raise RuntimeError(f"upsd does not serve the UPS: {self._logs()}")

    def start_monitor(self):
        """Starts upsmon, which logs in to upsd and takes the user nut's identity, with the
        groups nut has now, for the notify command."""
        self._start_daemon("upsmon", ["/sbin/upsmon", "-F"])

    def _configure(self):
        files = {
            # Without it, /sbin/upsd and /sbin/upsmon start nothing.
            "nut.conf": "MODE=standalone\n",
            # The driver looks at its file every second.
            "ups.conf": f"[{UPS}]\n  driver = dummy-ups\n  port = {UPS}.dev\n"
                        "  pollinterval = 1\n",
            "upsd.conf": f"LISTEN 127.0.0.1 {self.port}\n",
            "upsd.users": f"[{MONITOR_USER}]\n  password = {MONITOR_PASSWORD}\n"
                          "  upsmon secondary\n",
            "upsmon.conf": "".join([
                # A power value of 0: this machine takes none of its power from the UPS, and
                # with MINSUPPLIES 0 no state of the UPS leads to a shutdown.
                f"MONITOR {self.name} 0 {MONITOR_USER} {MONITOR_PASSWORD} secondary\n",
                "MINSUPPLIES 0\n",
                # Were it to decide otherwise, its shutdown would do nothing.
                'SHUTDOWNCMD "/bin/false"\n',
                "RUN_AS_USER nut\n",
                "POLLFREQ 1\n",
                "POLLFREQALERT 1\n",
                f"NOTIFYCMD {self.notify_command}\n",
                *(f"NOTIFYFLAG {kind} SYSLOG+EXEC\n" for kind in self.notify_types),
            ]),
        }
        for name, text in files.items():
            path = os.path.join(CONFIGURATION, name)
            os.rename(_new_version(path, text), path)

    def _start_daemon(self, name, command):
        with open(os.path.join(LOGS, name + ".log"), "ab") as log:
            self.machine.start(command, env=DAEMON_ENVIRONMENT, stdin=subprocess.DEVNULL,
                               stdout=log, stderr=log)

    def set_status(self, status, wait=True):
        """Gives the UPS the status `status`, such as "OB" or "OL", in a new file renamed
        over the driver's, and returns once upsd serves it."""
        # The driver reads its file again only when the file's time changes, which it may
        # compare in whole seconds: each version gets a second of its own.
        self.data_time += 1
        new_path = _new_version(self.data, f"ups.status: {status}\n")
        os.utime(new_path, (self.data_time, self.data_time))
        os.rename(new_path, self.data)
        if wait and not wait_for(lambda: self.status() == status, POLL_TIMEOUT):
            raise RuntimeError(f"upsd does not serve the status {status}: {self._logs()}")

    def status(self):
        """The UPS's status as upsd serves it; "" while it serves none."""
        result = subprocess.run(["upsc", self.name, "ups.status"], env=DAEMON_ENVIRONMENT,
                                capture_output=True, text=True, timeout=START_TIMEOUT)
        return result.stdout.strip() if result.returncode == 0 else ""

    def log(self, name):
        """What daemon `name` ("dummy-ups", "upsd" or "upsmon") has written so far."""
        try:
            with open(os.path.join(LOGS, name + ".log"), errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def _logs(self):
        return "".join(f"\n--- {name}:\n{self.log(name)}" for name in ("dummy-ups", "upsd"))
