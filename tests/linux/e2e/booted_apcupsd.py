"""apcupsd on booted machines (booted_system.py), set up by the README's own lines, and what
their people see of its events.

The machine wired to the UPS has a simulated APC Smart-UPS (simulated_apc_ups.py) on a
pseudo-terminal, run as a unit of its own. apccontrol's own shutdown runs through a stand-in
that records when it was run and with what, and holds it until the test has looked at every
box: a real shutdown closes the desktops within a fraction of a second, mostly before their
boxes are up, so what the boxes say could not be read otherwise. Then the real shutdown
goes on.
"""

import os
import time

import readme_apcupsd
from booted_system import RECORD, TESTS
from desktop_session import wait_for

UPS_NAME = "rack-3"  # apcupsd.conf's UPSNAME, at most 8 characters
UPS_DEVICE = "/dev/ttyUPS"
UPS_STATE = "/run/simulated-ups.state"
CONFIGURATION = readme_apcupsd.CONFIGURATION
# The UPS on its serial line, as apcupsd's documentation has it for a Smart-UPS.
SMART_UPS_LINES = f"UPSCABLE smart\nUPSTYPE apcsmart\nDEVICE {UPS_DEVICE}\n"
STARTED_TIMEOUT = 60

SHUTDOWN_RECORD = "shutdown"  # in the machine's record folder: the time, then the arguments
SHUTDOWN_GOES_ON = "go"  # made there by the test once it has looked at the boxes
# apccontrol reads its settings, SHUTDOWN among them, from this file.
APCCONTROL_SETTINGS = "/etc/apcupsd/config"
RECORDED_SHUTDOWN = "/usr/local/sbin/recorded-shutdown"
RECORDED_SHUTDOWN_SCRIPT = f"""#!/bin/sh
date +%s.%N >{RECORD}/{SHUTDOWN_RECORD}.new
printf '%s\\n' "$@" >>{RECORD}/{SHUTDOWN_RECORD}.new
mv {RECORD}/{SHUTDOWN_RECORD}.new {RECORD}/{SHUTDOWN_RECORD}
waited=0
while [ ! -e {RECORD}/{SHUTDOWN_GOES_ON} ] && [ $waited -lt 1200 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
exec /sbin/shutdown "$@"
"""

WARNING, INFORMATION, STOP = "Warning", "Information", "Error"
# The scripts' texts, with {ups} for the UPS's name, and their icons.
ONBATTERY = ("Power failure: the computer is running on the batteries of UPS {ups}.", WARNING)
OFFBATTERY = ("Power has returned: UPS {ups} is no longer running on its batteries.",
              INFORMATION)
BATTDETACH = ("UPS {ups} has its batteries disconnected: a power failure would turn the "
              "computer off.", WARNING)
BATTATTACH = ("The batteries of UPS {ups} are connected again.", INFORMATION)
COMMFAILURE = ("Communication with UPS {ups} has been lost.", WARNING)
COMMOK = ("Communication with UPS {ups} has been restored.", INFORMATION)
FAILING = ("The batteries of UPS {ups} are exhausted. The computer is shutting down.", STOP)
REMOTEDOWN = ("UPS {ups} is out of power or out of reach. The computer is shutting down.",
              STOP)
DOSHUTDOWN = ("UPS {ups} has started the shutdown: the computer is shutting down now.", STOP)


def set_lines(machine, lines):
    """Sets each "NAME VALUE" line of `lines` in apcupsd.conf as an administrator edits it:
    in place of the file's own line of that name, or else of the one commented out
    ("#NAME ..."), else at its end."""
    text = machine.run("cat", CONFIGURATION).stdout.splitlines()
    for line in lines.splitlines():
        name = line.split()[0]
        same = [index for index, old in enumerate(text) if old.split()[:1] == [name]] + [
            index for index, old in enumerate(text) if old.split()[:1] == ["#" + name]]
        if same:
            text[same[0]] = line
        else:
            text.append(line)
    machine.run("sh", "-c", f"cat > {CONFIGURATION}", input="\n".join(text) + "\n")


def copy_scripts(machine):
    machine.run("sh", "-c", readme_apcupsd.scripts_command())


def start_simulated_ups(machine):
    """Starts the simulated UPS on line power, with DEVICE linked to its line."""
    set_ups_state(machine, "line")
    machine.run("systemd-run", "--quiet", "--unit=simulated-ups", "python3",
                f"{TESTS}/simulated_apc_ups.py", UPS_STATE, UPS_DEVICE)
    if not wait_for(lambda: machine.run("test", "-L", UPS_DEVICE, check=False).returncode == 0,
                    STARTED_TIMEOUT):
        raise RuntimeError("the simulated UPS did not start")


def set_ups_state(machine, state):
    """What the simulated UPS reports from now on: "line", "battery", "low", "detached" or
    "silent"."""
    machine.run("sh", "-c", f"echo {state} > {UPS_STATE}.new && mv {UPS_STATE}.new {UPS_STATE}")


def record_shutdowns(machine):
    """Has apccontrol shut the machine down through the recording stand-in."""
    machine.run("sh", "-c", f"cat > {RECORDED_SHUTDOWN} && chmod 755 {RECORDED_SHUTDOWN}",
                input=RECORDED_SHUTDOWN_SCRIPT)
    machine.run("sh", "-c", f"cat > {APCCONTROL_SETTINGS}",
                input=f"SHUTDOWN={RECORDED_SHUTDOWN}\n")


def recorded_shutdown(record):
    """When apccontrol's shutdown ran (the host's time) and its arguments, from the machine's
    record folder `record`; None before it ran."""
    try:
        with open(os.path.join(record, SHUTDOWN_RECORD)) as recorded:
            lines = recorded.read().splitlines()
    except FileNotFoundError:
        return None
    return float(lines[0]), lines[1:]


def let_shutdown_go_on(record):
    open(os.path.join(record, SHUTDOWN_GOES_ON), "w").close()


def status(machine, server=None):
    """apcupsd's status lines (apcaccess), by name; of the network server `server`
    (HOST:PORT) if given, else of this machine's own. Empty while it answers nothing."""
    result = machine.run("apcaccess", *(["-h", server] if server else []), check=False)
    return {name.strip(): value.strip() for name, _, value in
            (line.partition(":") for line in result.stdout.splitlines()) if value}


def popnote_journal(machine):
    """What the system log holds under popnote's name."""
    return machine.run("journalctl", "--quiet", "-o", "cat", "-t", "popnote").stdout


class People:
    """What the people of one machine are shown: a user on a desktop and one on a text
    terminal. Each box is read as its user sees it."""

    def __init__(self, machine, desktop_user, terminal_user, ups=UPS_NAME):
        self.machine = machine
        self.desktop_user = desktop_user
        self.terminal_user = terminal_user
        self.ups = ups
        self.seen = len(machine.terminal_text(terminal_user))

    def boxes(self, *notices):
        """The (message, icon) of each of `notices`, with this machine's name of the UPS."""
        return [(text.format(ups=self.ups), icon) for text, icon in notices]

    def new_terminal_text(self):
        return self.machine.terminal_text(self.terminal_user)[self.seen:]

    def wait_for_terminal(self, notices, timeout):
        """The host's time once the terminal has shown the messages of every one of
        `notices` since it was last looked at, then looked at; None after `timeout`."""
        messages = [message for message, _ in self.boxes(*notices)]
        if not wait_for(lambda: all(f"\r\n{message}\r" in self.new_terminal_text()
                                    for message in messages), timeout, 0.1):
            return None
        shown = time.time()
        self.seen = len(self.machine.terminal_text(self.terminal_user))
        return shown

    def dialogs(self, count, timeout):
        """The (message, icon) of each dialog on the desktop, once there are `count`, or
        all there are after `timeout` seconds; each is checked to be popnote's."""
        dialogs = self.machine.dialogs(self.desktop_user, count=count, timeout=timeout)
        for dialog in dialogs:
            if (dialog["title"], dialog["buttons"]) != ("Pellarion", ["OK"]):
                raise AssertionError(f"not popnote's dialog: {dialog}")
        return sorted((dialog["text"].partition("\n\n")[2], dialog["icon"])
                      for dialog in dialogs)

    def close_dialogs(self):
        for dialog in self.machine.dialogs(self.desktop_user, count=0, timeout=0):
            self.machine.press(self.desktop_user, dialog["pid"])
