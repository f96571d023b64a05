"""popnote run as root without a display, as a UPS daemon starts it: the box in every login
session that gets one, each shown by popnote as that session's user with a fresh
environment, all at once (a dialog on each graphical session's display, the text on each
text session's terminal), popnote returning while the dialogs are up; and what root is
told when a session, or every session, could not be reached."""

import ctypes
import gettext
import os
import pwd
import signal
import subprocess
import tempfile
import time
import unittest
from dataclasses import dataclass
from datetime import datetime
from zoneinfo import ZoneInfo

from desktop_session import wait_for
from e2e_setup import POPNOTE, POPNOTE_DIALOG
from login_machine import (Identity, LoginMachine, TestUser, child_processes, process_environment,
                           process_identity, process_status)
from popnote_run import EXIT_TIMEOUT
from session_records import Session
from user_desktop import Display, login_environment
from wayland_desktop import Sway

PACKAGE_ROOT = os.environ.get("POPNOTE_PACKAGE_ROOT")

DIALOG_WAIT = 30  # popnote waits at most this long for its boxes to come up
RUN_TIMEOUT = 60
# A run with a terminal that takes no text, or a session that cannot be reached, returns
# within this: the terminal is given up after 3 s, far below a dialog's 30 s.
PROMPT_RETURN = 15
# How long a terminal is watched for text that must not come. popnote returns only once
# each terminal's text is written, so any text would already be there.
QUIET = 1
PLAIN_PATH = "/usr/local/bin:/usr/bin:/bin"
PR_SET_CHILD_SUBREAPER = 36

# The date and time patterns of each locale's timestamp line, "|" between the two.
GERMAN = "%d.%m.%Y|%H:%M:%S"
JAPANESE = "%Y年%m月%d日|%H:%M:%S"
FRENCH = "%d/%m/%Y|%H:%M:%S"
C_LOCALE = "%m/%d/%y|%H:%M:%S"

ROOT = TestUser("root", 0, 0, "/root")

# Variables that no box may get from the process they come from: a preloaded library,
# GTK modules, another PATH, buses and junk.
FOREIGN_VARIABLES = {
    "LD_PRELOAD": "libm.so.6",
    "GTK_MODULES": "atk-bridge",
    "PATH": "/opt/popnote-e2e/bin:/usr/bin:/bin",
    "DBUS_SESSION_BUS_ADDRESS": "unix:path=/run/popnote-e2e/no-bus",
    "SSH_AUTH_SOCK": "/run/popnote-e2e/no-agent",
    "POPNOTE_E2E_JUNK": "junk",
}
# Those of a user's desktop too.
DESKTOP_VARIABLES = {**FOREIGN_VARIABLES, "XDG_SESSION_TYPE": "wayland"}
# The root caller, such as a UPS daemon: its own locale, zone and X authority, and the
# foreign variables, none of which may reach a box.
ROOT_CALLER = {**login_environment(), **FOREIGN_VARIABLES, "LANG": "fr_FR.UTF-8",
               "TZ": "America/New_York", "XAUTHORITY": "/root/.Xauthority",
               "XDG_RUNTIME_DIR": "/run/user/0"}


def _system_zone():
    """The zone of a process without TZ."""
    try:
        with open("/etc/localtime", "rb") as zone:
            return ZoneInfo.from_file(zone)
    except FileNotFoundError:
        return ZoneInfo("UTC")


@dataclass(frozen=True)
class Clock:
    """How a box writes its timestamp line: the patterns of a locale, in a time zone."""
    pattern: str
    zone: object

    def lines(self, run):
        """The line for each second of `run`: the date alone in the first second after
        midnight."""
        date_pattern, _, time_pattern = self.pattern.partition("|")
        lines = []
        for second in range(int(run.started), int(run.ended) + 1):
            moment = datetime.fromtimestamp(second, self.zone)
            line = moment.strftime(date_pattern)
            if (moment.hour, moment.minute, moment.second) != (0, 0, 0):
                line += " " + moment.strftime(time_pattern)
            lines.append(line)
        return lines


ROOT_CLOCK = Clock(FRENCH, ZoneInfo("America/New_York"))
# A box whose session names no settings: the C locale, the system's zone.
DEFAULT_CLOCK = Clock(C_LOCALE, _system_zone())


@dataclass(frozen=True)
class RootRun:
    pid: int  # also its process group's id
    exit_code: int
    stderr: str
    started: float  # wall-clock times around the run
    ended: float
    seconds: float  # how long popnote took


# A daemon's own file mode mask, which no box may take over: the caller's shell sets it and
# then becomes popnote.
WITH_CALLERS_FILE_MODE_MASK = ["/bin/sh", "-c", 'umask 077 && exec "$0" "$@"']


# The file a caller leaves open; no box may have it.
CALLERS_FILE = "/run/popnote-e2e/callers-file"


def run_as_root(machine, arguments, while_running=None):
    """Runs popnote as root with ROOT_CALLER's environment to its return; `while_running`
    is called once it has started."""
    # Standard error goes to a file: the boxes' processes inherit it and hold it open
    # after popnote returns, so a pipe would not end.
    # A daemon may leave a descriptor of its own open for its hook, such as this file's.
    with tempfile.TemporaryFile() as stderr, open(CALLERS_FILE, "w") as callers_file:
        started, start = time.time(), time.monotonic()
        process = machine.start([*WITH_CALLERS_FILE_MODE_MASK, POPNOTE, *arguments],
                                env=ROOT_CALLER, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=stderr,
                                pass_fds=(callers_file.fileno(),))
        if while_running:
            while_running()
        exit_code = process.wait(timeout=RUN_TIMEOUT)
        seconds = time.monotonic() - start
        stderr.seek(0)
        return RootRun(process.pid, exit_code, stderr.read().decode(errors="replace"), started,
                       time.time(), seconds)


def end_process_group(group):
    try:
        os.killpg(group, signal.SIGTERM)
    except ProcessLookupError:
        pass


def adopt_orphans():
    """Makes the test's process the parent of what its children leave behind, so that the
    boxes' processes, which outlive popnote, are its own to watch, reap and end."""
    if ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1) != 0:
        raise OSError("cannot adopt the boxes' processes")


def box_processes():
    """The popnote processes that the test's process adopted and that still run, those of
    the boxes still shown; those that ended are reaped. Called only once the test's own
    popnote has been waited for, which this would reap too."""
    running = []
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{name}/stat") as stat_file:
                stat = stat_file.read()
        except (FileNotFoundError, ProcessLookupError):
            continue
        command = stat[stat.find("(") + 1:stat.rfind(")")]
        state, parent = stat[stat.rfind(")") + 2:].split()[:2]
        if int(parent) != os.getpid() or command not in ("popnote", "popnote-dialog"):
            continue
        if state == "Z":
            os.waitpid(int(name), 0)
        else:
            running.append(int(name))
    return sorted(running)


def children_of(parent, user):
    """The ids of the children of `parent` that run as `user`."""
    return child_processes(parent, lambda status: int(status["Uid"].split()[0]) == user.uid)


def boxes_once_settled(expected):
    """The box processes once they are `expected`, or as they are after a wait: the process
    of a terminal's box ends just after popnote returns."""
    wait_for(lambda: box_processes() == expected, EXIT_TIMEOUT)
    return box_processes()


def exit_code_when_ended(pid, timeout=EXIT_TIMEOUT):
    """The exit code of adopted process `pid` once it ends; None if it still runs."""
    def reaped():
        reaped_pid, status = os.waitpid(pid, os.WNOHANG)
        return reaped_pid and [os.waitstatus_to_exitcode(status)]

    ended = wait_for(reaped, timeout)
    return ended[0] if ended else None


def end_boxes():
    for pid in box_processes():
        os.kill(pid, signal.SIGTERM)
        exit_code_when_ended(pid)


def gtk_text(language, text):
    """`text` as GTK shows it in `language`, without its mnemonic's underscore."""
    return gettext.translation("gtk30", languages=[language], fallback=True).gettext(text) \
        .replace("_", "")


def box_environment(user, box, settings, display=None, xauthority=None, wayland=None):
    """The fresh environment of popnote showing a box for `user`: the account's names, a
    plain PATH, the user's runtime folder, for a dialog its displays (X, Wayland) and X
    authority, the `settings` of locale and zone, and the kind of box."""
    environment = {"HOME": user.home, "USER": user.name, "LOGNAME": user.name,
                   "PATH": PLAIN_PATH, "XDG_RUNTIME_DIR": f"/run/user/{user.uid}",
                   "POPNOTE_SESSION_BOX": box, **settings}
    if display:
        environment["DISPLAY"] = display if isinstance(display, str) else display.name
    if wayland:
        environment["WAYLAND_DISPLAY"] = wayland
    if xauthority:
        environment["XAUTHORITY"] = xauthority
    return environment


def session_process(machine, session, settings):
    """Starts a process of `session`'s user in the session's scope whose environment holds
    `settings` beside a login's and the desktop's variables."""
    env = {**login_environment(session.user), **DESKTOP_VARIABLES, **settings}
    process = machine.start(["sleep", "infinity"], user=session.user, env=env)
    machine.put_in_scope(process.pid, session)


def uid_without_account():
    uid = 4242
    while True:
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
        uid += 1


BELL_AND_CAPTION = b"\a\r\n*** Pellarion ***\r\n\r\n"


class RootDeliveryTestCase(unittest.TestCase):
    """A machine of its own for each class, with the users ann and bob."""

    @classmethod
    def setUpClass(cls):
        cls.machine = LoginMachine(PACKAGE_ROOT).__enter__()
        cls.addClassCleanup(cls.machine.close)
        cls.addClassCleanup(end_boxes)
        cls.ann, cls.bob = cls.machine.users

    def use_sessions(self, *sessions):
        """Makes `sessions` the machine's only ones, with no box left from before."""
        end_boxes()
        self.machine.sessions.clear()
        for session in sessions:
            self.machine.sessions.add(session)
        self.addCleanup(self.machine.sessions.clear)
        self.addCleanup(end_boxes)

    def assert_terminal_box(self, taken, clock, run, message):
        """That `taken` is the box as a terminal gets it: the bell, the caption line, the
        timestamp line by `clock`, an empty line and `message` (bytes), lines ended by CR
        LF."""
        self.assertEqual(taken[:len(BELL_AND_CAPTION)], BELL_AND_CAPTION, taken)
        timestamp, separator, shown = taken[len(BELL_AND_CAPTION):].partition(b"\r\n\r\n")
        self.assertEqual(separator, b"\r\n\r\n", taken)
        self.assertIn(timestamp.decode(), clock.lines(run))
        self.assertEqual(shown, message + b"\r\n")

    def assert_dialog_text(self, box, clock, run, message):
        timestamp, separator, shown = box.text.partition("\n\n")
        self.assertEqual(separator, "\n\n", box.text)
        self.assertIn(timestamp, clock.lines(run))
        self.assertEqual(shown, message)

    def assert_failure_report(self, stderr, reason, run, message):
        """That `stderr` ends with root's report of a box that no session showed: why,
        then the box's text in root's own settings, `message` being one line."""
        lines = stderr.splitlines(keepends=True)
        self.assertGreaterEqual(len(lines), 4, stderr)
        self.assertEqual(lines[-4], f"popnote: cannot open the X display, and {reason}, so the "
                         "message cannot be shown\n")
        self.assertIn(lines[-3].rstrip("\n"), ROOT_CLOCK.lines(run))
        self.assertEqual(lines[-2:], ["\n", message + "\n"])


@dataclass
class DialogCase:
    name: str
    user: TestUser
    display: Display
    environment: dict  # what popnote must start the dialog with
    language: str  # of GTK's texts
    clock: Clock
    dialogs: list = None  # as the user saw them once popnote returned


class EveryKindOfSessionTest(RootDeliveryTestCase):
    """One popnote run as root reaches, at once, an X11 session, a Wayland session whose
    display only the user's systemd manager knows, one whose display only its own processes
    know, a text session of each user and one of root, and none of the sessions that get
    nothing."""

    MESSAGE = "Mains power lost"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        machine, ann, bob = cls.machine, cls.ann, cls.bob
        machine.make_group("popnote-e2e-staff")
        machine.add_to_group(ann, "popnote-e2e-staff")
        ann_desktop, bob_desktop = machine.desktop(ann), machine.desktop(bob)
        # Root can open none of these displays: each has a cookie, kept by its user only.
        ann_x11 = ann_desktop.add_display(cookie=os.path.join(ann.home, ".Xauthority"))
        ann_wayland = ann_desktop.add_display()
        bob_wayland = bob_desktop.add_display()
        ann_desktop.serve_manager([
            f"DISPLAY={ann_wayland.name}", f"XAUTHORITY={ann_wayland.cookie}",
            "LANG=de_DE.UTF-8", *(f"{name}={value}" for name, value in DESKTOP_VARIABLES.items())])
        terminals = {name: machine.terminal(user) for name, user in [
            ("ann", ann), ("bob", bob), ("root", ROOT), ("closing", ann), ("background", ann)]}

        x11 = Session("2", ann, "x11", display=ann_x11.name, seat="seat0", vtnr=7)
        manager_wayland = Session("3", ann, "wayland", seat="seat0", vtnr=2, state="online")
        process_wayland = Session("4", bob, "wayland", remote=True, remote_host="10.0.0.4")
        ann_text = Session("5", ann, "tty", tty=terminals["ann"].name, vtnr=3)
        bob_text = Session("6", bob, "tty", state="online", tty=terminals["bob"].name,
                           remote=True, remote_host="10.0.0.6", service="sshd")
        for session in [
                x11, manager_wayland, process_wayland, ann_text, bob_text,
                Session("7", ROOT, "tty", tty=terminals["root"].name, service="sshd"),
                Session("8", ROOT, "x11", display=ann_x11.name),
                Session("9", ann, "x11", display=ann_x11.name, state="closing"),
                Session("10", ann, "tty", state="closing", tty=terminals["closing"].name),
                Session("c1", bob, "x11", session_class="greeter", display=bob_wayland.name,
                        seat="seat0"),
                Session("11", ann, "tty", session_class="background",
                        tty=terminals["background"].name),
                Session("12", bob, "unspecified")]:
            machine.sessions.add(session)

        berlin = {"LANG": "en_US.UTF-8", "LC_TIME": "de_DE.UTF-8", "LANGUAGE": "de",
                  "TZ": "Europe/Berlin"}
        tokyo = {"LANG": "ja_JP.UTF-8", "TZ": "Asia/Tokyo"}
        new_york = {"LANG": "en_US.UTF-8", "TZ": "America/New_York"}
        # An X11 session's box takes no Wayland display, whatever its processes name.
        session_process(machine, x11, {"DISPLAY": ann_x11.name, "WAYLAND_DISPLAY": "wayland-0",
                                       **berlin})
        # The compositor, before XWayland: it names no X display.
        session_process(machine, manager_wayland, {"LANG": "C.UTF-8"})
        session_process(machine, process_wayland, {"LANG": "C.UTF-8"})
        session_process(machine, process_wayland, {
            "DISPLAY": bob_wayland.name, "XAUTHORITY": bob_wayland.cookie, **tokyo})
        # ann's manager comes before this process; bob's login shell before his later one.
        session_process(machine, ann_text, new_york)
        session_process(machine, bob_text, tokyo)
        session_process(machine, bob_text, new_york)
        cls.dialog_cases = [
            # The display is logind's; the X authority the user's default, ~/.Xauthority.
            DialogCase("X11", ann, ann_x11,
                       box_environment(ann, "dialog", berlin, ann_x11),
                       "de", Clock(GERMAN, ZoneInfo("Europe/Berlin"))),
            DialogCase("Wayland, known to the manager", ann, ann_wayland,
                       box_environment(ann, "dialog", {"LANG": "de_DE.UTF-8"}, ann_wayland,
                                       ann_wayland.cookie),
                       "de_DE.UTF-8", Clock(GERMAN, DEFAULT_CLOCK.zone)),
            DialogCase("Wayland, known to its processes", bob, bob_wayland,
                       box_environment(bob, "dialog", tokyo, bob_wayland, bob_wayland.cookie),
                       "ja_JP.UTF-8", Clock(JAPANESE, ZoneInfo("Asia/Tokyo"))),
        ]
        # Root's text session names no settings, and gets none of the caller's.
        cls.terminal_clocks = {"ann": Clock(GERMAN, DEFAULT_CLOCK.zone),
                               "bob": Clock(JAPANESE, ZoneInfo("Asia/Tokyo")),
                               "root": DEFAULT_CLOCK}

        cls.delivery = run_as_root(machine, ["/M:" + cls.MESSAGE, "/I:48"])
        # What the caller started may be ended with its process group, as a daemon's
        # service often is: the boxes live on.
        end_process_group(cls.delivery.pid)
        cls.terminal_texts = {name: terminal.take(EXIT_TIMEOUT if name in cls.terminal_clocks
                                                  else QUIET)
                              for name, terminal in terminals.items()}
        cls.processes = {}
        for case in cls.dialog_cases:
            case.dialogs = machine.desktop(case.user).dialogs(case.display)
            for dialog in case.dialogs:
                cls.processes[dialog.pid] = cls.read_process(dialog.pid)
        cls.boxes_left = boxes_once_settled(sorted(cls.processes))

    @staticmethod
    def read_process(pid):
        with open(f"/proc/{pid}/cmdline", "rb") as command_line:
            arguments = command_line.read().split(b"\0")[:-1]
        return {
            "identity": process_identity(pid),
            "environment": process_environment(pid),
            "program": os.readlink(f"/proc/{pid}/exe"),
            "arguments": [argument.decode() for argument in arguments],
            "input": os.readlink(f"/proc/{pid}/fd/0"),
            "output": os.readlink(f"/proc/{pid}/fd/1"),
            "file mode mask": process_status(pid)["Umask"],
            "open files": [os.readlink(f"/proc/{pid}/fd/{descriptor}")
                           for descriptor in os.listdir(f"/proc/{pid}/fd")],
        }

    def the_dialog(self, case):
        self.assertEqual(len(case.dialogs), 1, case.dialogs)
        return case.dialogs[0]

    def test_popnote_returns_with_exit_code_0_while_the_dialogs_are_up(self):
        self.assertEqual(self.delivery.exit_code, 0)
        # Only root's own desktop is named: GTK never runs as root.
        self.assertRegex(self.delivery.stderr, r"\Apopnote: login session 8 of root: [^\n]+\n\Z")
        # Each was read after popnote returned, before anyone pressed OK.
        self.assertEqual([len(case.dialogs) for case in self.dialog_cases],
                         [1] * len(self.dialog_cases))

    def test_each_dialog_as_its_user_sees_it(self):
        for case in self.dialog_cases:
            with self.subTest(session=case.name):
                box = self.the_dialog(case).box
                self.assertEqual(box.title, "Pellarion")
                self.assertEqual(box.icon, gtk_text(case.language, "Warning"))
                self.assertEqual(box.buttons, [gtk_text(case.language, "_OK")])
                self.assert_dialog_text(box, case.clock, self.delivery, self.MESSAGE)

    def test_each_dialog_is_popnote_run_wholly_as_its_user(self):
        for case in self.dialog_cases:
            with self.subTest(session=case.name):
                user = case.user
                process = self.processes[self.the_dialog(case).pid]
                self.assertEqual(process["identity"], Identity(
                    frozenset({user.uid}), frozenset({user.gid}),
                    frozenset(os.getgrouplist(user.name, user.gid))))
                self.assertEqual(process["program"], POPNOTE_DIALOG)
                self.assertEqual(process["arguments"],
                                 ["popnote-dialog", "/M:" + self.MESSAGE, "/I:48"])
                self.assertEqual((process["input"], process["output"]),
                                 ("/dev/null", "/dev/null"))
                # A login's, whatever the caller's.
                self.assertEqual(process["file mode mask"], "0022")
                self.assertNotIn(CALLERS_FILE, process["open files"])

    def test_nothing_is_started_on_a_users_bus(self):
        # bob has no systemd manager on his bus: asking for its environment must not have
        # the bus start one.
        with open(self.machine.desktop(self.bob).bus_log) as log:
            self.assertNotIn("Activating service name='org.freedesktop.systemd1'", log.read())

    def test_each_dialog_has_a_fresh_environment(self):
        for case in self.dialog_cases:
            with self.subTest(session=case.name):
                self.assertEqual(self.processes[self.the_dialog(case).pid]["environment"],
                                 case.environment)

    def test_text_sessions_get_the_box_on_their_terminal(self):
        for name, clock in self.terminal_clocks.items():
            with self.subTest(terminal=name):
                self.assert_terminal_box(self.terminal_texts[name], clock, self.delivery,
                                         self.MESSAGE.encode())

    def test_sessions_that_get_nothing_show_nothing(self):
        # Those with a terminal; a dialog shown for any other would have left a process.
        for name in ("closing", "background"):
            with self.subTest(terminal=name):
                self.assertEqual(self.terminal_texts[name], b"")
        self.assertEqual(self.boxes_left, sorted(self.processes))

    def test_each_dialog_stays_until_its_user_presses_ok(self):
        for case in self.dialog_cases:
            with self.subTest(session=case.name):
                pid = self.the_dialog(case).pid
                self.assertIn(pid, box_processes())
                self.machine.desktop(case.user).press(case.display, pid,
                                                      gtk_text(case.language, "_OK"))
                self.assertEqual(exit_code_when_ended(pid), 0)
        self.assertEqual(box_processes(), [])


class DesktopsStartedFromTheConsoleTest(RootDeliveryTestCase):
    """Text sessions at the console whose processes run a desktop get the dialog there, as
    its user, and the text on their terminal as well: ann started sway (with XWayland) from
    hers, bob startx. A remote session (ssh) gets the text alone, even with a display that
    its own processes serve."""

    MESSAGE = "Mains power lost"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        machine, ann, bob = cls.machine, cls.ann, cls.bob
        cls.terminals = {name: machine.terminal(user)
                         for name, user in [("ann", ann), ("bob", bob), ("remote", bob)]}
        sway_console = Session("80", ann, "tty", tty=cls.terminals["ann"].name, seat="seat0",
                               vtnr=1, service="login")
        startx_console = Session("81", bob, "tty", state="online",
                                 tty=cls.terminals["bob"].name, seat="seat0", vtnr=2,
                                 service="login")
        # Remote, even on a seat, as a remote desktop's login may be.
        remote = Session("82", bob, "tty", tty=cls.terminals["remote"].name, seat="seat0",
                         remote=True, remote_host="10.0.0.82", service="sshd")
        for session in (sway_console, startx_console, remote):
            machine.sessions.add(session)
        berlin = {"LANG": "de_DE.UTF-8", "TZ": "Europe/Berlin"}
        paris = {"LANG": "fr_FR.UTF-8", "TZ": "Europe/Paris"}
        # ann's login shell, then sway and a fullscreen terminal on it, started from there.
        session_process(machine, sway_console, berlin)
        cls.sway = Sway(machine, ann, xwayland=True)
        machine.put_in_scope(cls.sway.process.pid, sway_console)
        cls.fullscreen = cls.sway.start_fullscreen_terminal(paris)
        machine.put_in_scope(cls.fullscreen.pid, sway_console)
        # bob's: xinit, its X server and its client, in the session's scope from the start.
        bob_desktop = machine.desktop(bob)
        session_process(machine, startx_console, {})
        cls.startx_display = bob_desktop.startx(
            {**login_environment(bob), **berlin},
            lambda pid: machine.put_in_scope(pid, startx_console))
        # bob's ssh login: a display of his, served in the session as sshd serves a
        # forwarded one, and named in its processes' environment.
        cls.forwarded = bob_desktop.add_display()
        machine.put_in_scope(bob_desktop.servers[cls.forwarded.name].pid, remote)
        session_process(machine, remote, {"DISPLAY": cls.forwarded.name,
                                          "XAUTHORITY": cls.forwarded.cookie})

        cls.delivery = run_as_root(machine, ["/M:" + cls.MESSAGE, "/I:16"])
        cls.terminal_texts = {name: terminal.take(EXIT_TIMEOUT)
                              for name, terminal in cls.terminals.items()}
        cls.sway_dialogs = cls.sway.dialogs()
        cls.startx_dialogs = bob_desktop.dialogs(cls.startx_display)
        cls.forwarded_dialogs = bob_desktop.dialogs(cls.forwarded, timeout=QUIET)
        cls.processes = {dialog.pid: EveryKindOfSessionTest.read_process(dialog.pid)
                         for dialog in cls.sway_dialogs + cls.startx_dialogs}
        cls.screen = cls.sway.text_on_screen()
        cls.boxes_left = boxes_once_settled(sorted(cls.processes))

    def test_popnote_returns_with_exit_code_0(self):
        self.assertEqual((self.delivery.exit_code, self.delivery.stderr), (0, ""))

    def test_each_console_desktop_gets_the_dialog_as_its_user(self):
        cases = [
            ("sway", self.sway_dialogs, self.ann,
             box_environment(self.ann, "dialog", {"LANG": "fr_FR.UTF-8", "TZ": "Europe/Paris"},
                             self.sway.x_display, wayland=self.sway.wayland_display),
             Clock(FRENCH, ZoneInfo("Europe/Paris"))),
            ("startx", self.startx_dialogs, self.bob,
             box_environment(self.bob, "dialog", {"LANG": "de_DE.UTF-8", "TZ": "Europe/Berlin"},
                             self.startx_display),
             Clock(GERMAN, ZoneInfo("Europe/Berlin"))),
        ]
        for name, dialogs, user, environment, clock in cases:
            with self.subTest(desktop=name):
                self.assertEqual(len(dialogs), 1, dialogs)
                box = dialogs[0].box
                self.assertEqual(box.title, "Pellarion")
                self.assertEqual(box.icon, gtk_text(environment["LANG"], "Error"))
                self.assert_dialog_text(box, clock, self.delivery, self.MESSAGE)
                process = self.processes[dialogs[0].pid]
                self.assertEqual(process["identity"], Identity(
                    frozenset({user.uid}), frozenset({user.gid}),
                    frozenset(os.getgrouplist(user.name, user.gid))))
                self.assertEqual(process["environment"], environment)

    def test_the_dialog_is_seen_above_the_fullscreen_window(self):
        self.assertIn(self.MESSAGE, self.screen)
        self.assertEqual([window["pid"] for window in self.sway.windows()],
                         [self.fullscreen.pid])

    def test_terminals_get_the_text_too(self):
        # The login shell's settings, or none: the first process of the session.
        clocks = {"ann": Clock(GERMAN, ZoneInfo("Europe/Berlin")), "bob": DEFAULT_CLOCK,
                  "remote": DEFAULT_CLOCK}
        for name, clock in clocks.items():
            with self.subTest(terminal=name):
                self.assert_terminal_box(self.terminal_texts[name], clock, self.delivery,
                                         self.MESSAGE.encode())

    def test_a_remote_sessions_display_gets_nothing(self):
        self.assertEqual(self.forwarded_dialogs, [])
        self.assertEqual(self.boxes_left, sorted(self.processes))

    def test_each_dialog_closes_with_exit_code_0(self):
        cases = [("sway", self.sway_dialogs,
                  lambda pid: self.sway.press_key_when_closable(pid, "Return")),
                 ("startx", self.startx_dialogs,
                  lambda pid: self.machine.desktop(self.bob).press(
                      self.startx_display, pid, gtk_text("de_DE.UTF-8", "_OK")))]
        for name, dialogs, close in cases:
            with self.subTest(desktop=name):
                pid = dialogs[0].pid
                close(pid)
                self.assertEqual(exit_code_when_ended(pid), 0)
        self.assertEqual(box_processes(), [])


class WaylandSessionsWithoutXWaylandTest(RootDeliveryTestCase):
    """Wayland sessions without XWayland get the dialog on the compositor's overlay layer,
    with the Wayland display of the user's manager (ann's compositor runs outside her
    session, as GNOME's and KDE's run in the user's manager), or, where nothing names it,
    of the compositor among the session's processes (bob's)."""

    MESSAGE = "On battery"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        machine, ann, bob = cls.machine, cls.ann, cls.bob
        managed = Session("90", ann, "wayland", seat="seat0", vtnr=2, service="gdm-password")
        served = Session("91", bob, "wayland", seat="seat0", vtnr=3, service="greetd")
        for session in (managed, served):
            machine.sessions.add(session)
        cls.ann_sway = Sway(machine, ann, xwayland=False)
        machine.desktop(ann).serve_manager([f"WAYLAND_DISPLAY={cls.ann_sway.wayland_display}",
                                            "LANG=de_DE.UTF-8"])
        session_process(machine, managed, {})
        cls.bob_sway = Sway(machine, bob, xwayland=False)
        machine.put_in_scope(cls.bob_sway.process.pid, served)
        cls.delivery = run_as_root(machine, ["/M:" + cls.MESSAGE, "/I:48"])
        cls.cases = [
            ("manager", cls.ann_sway, box_environment(ann, "dialog", {"LANG": "de_DE.UTF-8"},
                                                      wayland=cls.ann_sway.wayland_display),
             Clock(GERMAN, DEFAULT_CLOCK.zone)),
            ("served", cls.bob_sway, box_environment(bob, "dialog", {"LANG": "C.UTF-8"},
                                                     wayland=cls.bob_sway.wayland_display),
             DEFAULT_CLOCK),
        ]
        cls.dialogs = {name: sway.dialogs() for name, sway, _, _ in cls.cases}

    def test_each_gets_the_dialog_on_its_compositor(self):
        self.assertEqual((self.delivery.exit_code, self.delivery.stderr), (0, ""))
        for name, sway, environment, clock in self.cases:
            with self.subTest(wayland_display=name):
                self.assertEqual(len(self.dialogs[name]), 1, self.dialogs[name])
                dialog = self.dialogs[name][0]
                self.assertEqual(dialog.box.title, "Pellarion")
                self.assert_dialog_text(dialog.box, clock, self.delivery, self.MESSAGE)
                self.assertEqual(process_environment(dialog.pid), environment)
                sway.press_key_when_closable(dialog.pid, "Return")
                self.assertEqual(exit_code_when_ended(dialog.pid), 0)


class SessionsNotReachedTest(RootDeliveryTestCase):
    """What root is told, and what the other sessions get, when some session or every
    session cannot be reached; and a message that tries to drive the terminal."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.display = cls.machine.desktop(cls.ann).add_display(
            cookie=os.path.join(cls.ann.home, ".Xauthority"))

    def test_nobody_to_reach(self):
        def sessions_that_get_nothing():
            ann, bob = self.ann, self.bob
            closing, background = self.machine.terminal(ann), self.machine.terminal(ann)
            display = self.display.name
            sessions = [
                Session("30", ann, "tty", state="closing", tty=closing.name),
                Session("31", ann, "x11", state="closing", display=display),
                Session("32", ann, "x11", session_class="greeter", display=display),
                Session("33", ann, "x11", session_class="lock-screen", display=display),
                Session("34", ann, "tty", session_class="background", tty=background.name),
                Session("35", bob, "unspecified"),
            ]
            return sessions, [closing, background]

        cases = [("no session records", lambda: ([], [])),
                 ("only sessions that get nothing", sessions_that_get_nothing)]
        for name, make in cases:
            with self.subTest(sessions=name):
                sessions, terminals = make()
                self.use_sessions(*sessions)
                run = run_as_root(self.machine, ["/M:Nobody sees this", "/I:16"])
                self.assertEqual(run.exit_code, 1)
                # The report alone: no session was to get the box.
                self.assertEqual(len(run.stderr.splitlines()), 4, run.stderr)
                self.assert_failure_report(
                    run.stderr, "nobody is logged in on a display or a terminal", run,
                    "Nobody sees this")
                for terminal in terminals:
                    self.assertEqual(terminal.take(QUIET), b"")
                self.assertEqual(boxes_once_settled([]), [])

    def test_terminal_that_takes_no_text(self):
        ann, bob = self.ann, self.bob
        stopped, reading = self.machine.terminal(bob), self.machine.terminal(ann)
        stopped.stop_output()
        stopped_session = Session("40", bob, "tty", tty=stopped.name)
        cases = [
            ("the only session", [stopped_session], None),
            ("beside a terminal that reads", [stopped_session,
                                               Session("41", ann, "tty", tty=reading.name)],
             reading),
        ]
        for name, sessions, reached in cases:
            with self.subTest(sessions=name):
                self.use_sessions(*sessions)
                run = run_as_root(self.machine, ["/M:Anyone there?"])
                self.assertLess(run.seconds, PROMPT_RETURN)
                if reached:
                    self.assertEqual(run.exit_code, 0)
                    self.assert_terminal_box(reached.take(EXIT_TIMEOUT), DEFAULT_CLOCK, run,
                                             b"Anyone there?")
                else:
                    self.assertEqual(run.exit_code, 1)
                    self.assert_failure_report(run.stderr, "no login session could be reached",
                                               run, "Anyone there?")
                    # The line before the report says which terminal took nothing.
                    self.assertEqual(run.stderr.splitlines()[:-4], [
                        f"popnote: login session 40 of popnote-bob: the terminal "
                        f"/dev/{stopped.name} did not take the message in time"])
                # Given up, the terminal's popnote has ended too.
                self.assertEqual(boxes_once_settled([]), [])

    def test_terminal_stopped_for_a_moment_still_gets_the_box(self):
        terminal = self.machine.terminal(self.bob)
        terminal.stop_output()
        self.use_sessions(Session("42", self.bob, "tty", tty=terminal.name))

        def resume_after_a_moment():
            # Well within the time a terminal is given, however slow popnote is to start.
            time.sleep(1)
            terminal.resume_output()

        run = run_as_root(self.machine, ["/M:Resumed"], resume_after_a_moment)
        self.assertEqual(run.exit_code, 0)
        self.assert_terminal_box(terminal.take(EXIT_TIMEOUT), DEFAULT_CLOCK, run, b"Resumed")

    def test_sessions_that_cannot_be_reached_hold_up_nobody(self):
        ann, bob = self.ann, self.bob
        stranger = TestUser("popnote-e2e-gone", uid_without_account(), 4242, "/nonexistent")
        reading = self.machine.terminal(ann)
        self.use_sessions(
            # Nobody knows its display: no manager answers for bob, no process names one.
            Session("50", bob, "wayland"),
            # bob has no cookie for ann's display.
            Session("51", bob, "x11", display=self.display.name),
            Session("52", stranger, "tty", tty=self.machine.terminal(stranger).name),
            Session("53", ann, "tty", tty=reading.name),
            # A device that is no terminal.
            Session("54", ann, "tty", tty="null"))
        run = run_as_root(self.machine, ["/M:Can you hear me"])
        self.assertLess(run.seconds, PROMPT_RETURN)
        self.assertEqual(run.exit_code, 0)
        self.assert_terminal_box(reading.take(EXIT_TIMEOUT), DEFAULT_CLOCK, run,
                                 b"Can you hear me")
        with self.subTest(session="Wayland, display unknown"):
            self.assertIn("popnote: login session 50 of popnote-bob: no display is known for it\n",
                          run.stderr)
        with self.subTest(session="X11, display refused"):
            # As the dialog reported it to root.
            self.assertIn("popnote: login session 51 of popnote-bob: cannot open the X display\n",
                          run.stderr)
        with self.subTest(session="no terminal"):
            self.assertIn("popnote: login session 54 of popnote-ann: cannot open its terminal\n",
                          run.stderr)
        with self.subTest(session="user without an account"):
            self.assertRegex(run.stderr, rf"(^|\n)popnote: login session 52 of {stranger.uid}: ")
        self.assertEqual(boxes_once_settled([]), [])

    def test_a_dialog_outlives_a_caller_gone_before_it_is_up(self):
        # A daemon may end its hook before every box is up: the boxes come up all the same,
        # and stay until their users close them.
        self.use_sessions(Session("60", self.ann, "x11", display=self.display.name))
        with self.machine.stopped_display():
            caller = self.machine.start([POPNOTE, "/M:Still there", "/I:64"], env=ROOT_CALLER,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
            # The box's popnote has become ann and waits for her stopped display.
            self.assertTrue(wait_for(lambda: children_of(caller.pid, self.ann), EXIT_TIMEOUT))
            caller.kill()
            caller.wait(timeout=EXIT_TIMEOUT)
        dialogs = self.machine.desktop(self.ann).dialogs(self.display)
        self.assertEqual(len(dialogs), 1, dialogs)
        time.sleep(QUIET)
        self.assertEqual(box_processes(), [dialogs[0].pid])

    def test_a_display_that_does_not_answer_holds_the_caller_half_a_minute_at_most(self):
        # A frozen X server takes the box's connection and then says nothing.
        terminal = self.machine.terminal(self.bob)
        self.use_sessions(Session("61", self.ann, "x11", display=self.display.name),
                          Session("62", self.bob, "tty", tty=terminal.name))
        with self.machine.stopped_display():
            run = run_as_root(self.machine, ["/M:Frozen", "/I:16"])
        self.assertGreaterEqual(run.seconds, DIALOG_WAIT - 1)
        self.assertLess(run.seconds, DIALOG_WAIT + PROMPT_RETURN)
        self.assertEqual(run.exit_code, 0)
        self.assert_terminal_box(terminal.take(EXIT_TIMEOUT), DEFAULT_CLOCK, run, b"Frozen")
        # Once the display answers again, its dialog comes up all the same.
        dialogs = self.machine.desktop(self.ann).dialogs(self.display)
        self.assertEqual(len(dialogs), 1, dialogs)

    def test_control_characters_are_shown_harmlessly(self):
        ann, bob = self.ann, self.bob
        terminal = self.machine.terminal(bob)
        x11 = Session("20", ann, "x11", display=self.display.name)
        text = Session("21", bob, "tty", tty=terminal.name)
        self.use_sessions(x11, text)
        session_process(self.machine, x11, {"DISPLAY": self.display.name, "LANG": "C.UTF-8"})
        session_process(self.machine, text, {"LANG": "C.UTF-8"})
        # Control bytes inside it: at either end they would be dropped, as blanks are.
        message = (b"Alarm \x1b[2J\x1b]0;owned\x07 \x1b[31mred\x1b[0m\ttab\x08del\x7f "
                   b"csi\xc2\x9b1m bad\xff cr\rline\r\nnext\nlast")
        run = run_as_root(self.machine, [b"/M:" + message])
        self.assertEqual(run.exit_code, 0)
        with self.subTest(box="terminal"):
            self.assert_terminal_box(
                terminal.take(EXIT_TIMEOUT), DEFAULT_CLOCK, run,
                b"Alarm ^[[2J^[]0;owned^G ^[[31mred^[[0m\ttab^Hdel^? csiM-^[1m "
                b"bad\xef\xbf\xbd cr^Mline\r\nnext\r\nlast")
        with self.subTest(box="dialog"):
            dialogs = self.machine.desktop(ann).dialogs(self.display)
            self.assertEqual(len(dialogs), 1, dialogs)
            self.assert_dialog_text(
                dialogs[0].box, DEFAULT_CLOCK, run,
                "Alarm \x1b[2J\x1b]0;owned\x07 \x1b[31mred\x1b[0m\ttab\x08del\x7f csi\x9b1m "
                "bad\ufffd cr\rline\nnext\nlast")


def setUpModule():
    adopt_orphans()


if __name__ == "__main__":
    unittest.main(verbosity=2)
